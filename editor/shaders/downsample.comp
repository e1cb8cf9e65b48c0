#version 450
#extension GL_GOOGLE_include_directive : require
// One level of the bloom chain: each texel is the mean of four bilinear taps covering the 4 x 4
// source texels under it (the HDR source through its sampler, a level of the chain as a storage
// image, so the pass reaches no sampled view of the chain). The first level also keeps only the bright part: a colour of brightness b
// (its largest channel) is scaled by max(s, b - threshold) / b, where s is the quadratic soft step
// clamp(b - threshold + knee, 0, 2 knee)^2 / (4 knee); a threshold and knee of 0 keep everything.
#include "vyr_bloom_push.glsl"

vec3 BrightPart(vec3 colour) {
    float brightness = max(colour.r, max(colour.g, colour.b));
    float soft = clamp(brightness - push.threshold + push.knee, 0.0, 2.0 * push.knee);
    soft = soft * soft / (4.0 * push.knee + 1e-5);
    float keep = max(soft, brightness - push.threshold) / max(brightness, 1e-5);
    return colour * clamp(keep, 0.0, 1.0);
}

void main() {
    ivec2 size = imageSize(storage_images[push.destination]);
    ivec2 texel = ivec2(gl_GlobalInvocationID.xy);
    if (texel.x >= size.x || texel.y >= size.y) return;
    vec2 step = 0.5 / vec2(size);
    vec2 uv = (vec2(texel) + 0.5) / vec2(size);
    vec4 sum;
    if (push.second_source == 0u) {
        sum = Sample(push.source, uv + vec2(-step.x, -step.y)) + Sample(push.source, uv + vec2(step.x, -step.y)) +
              Sample(push.source, uv + vec2(-step.x, step.y)) + Sample(push.source, uv + vec2(step.x, step.y));
    } else {
        vec2 before = vec2(imageSize(chain_images[push.source]));
        sum = Bilinear(push.source, (uv + vec2(-step.x, -step.y)) * before) + Bilinear(push.source, (uv + vec2(step.x, -step.y)) * before) +
              Bilinear(push.source, (uv + vec2(-step.x, step.y)) * before) + Bilinear(push.source, (uv + vec2(step.x, step.y)) * before);
    }
    vec4 colour = max(sum * 0.25, vec4(0.0));
    if (push.threshold > 0.0 || push.knee > 0.0) colour.rgb = BrightPart(colour.rgb);
    imageStore(storage_images[push.destination], texel, vec4(colour.rgb, 1.0));
}
