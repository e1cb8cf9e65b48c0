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

// A level's two texels 2 pair and 2 pair + 1 along one axis take their taps half a texel either side
// of their centres: three places between them, the first texel's right tap being the second's left.
// An invocation writes a 2 x 2 block from the 3 x 3 taps its four texels share, each taken once (a
// software rasterizer's filtered reads cost more than the sums).
void main() {
    ivec2 size = imageSize(storage_images[push.destination]);
    ivec2 corner = 2 * ivec2(gl_GlobalInvocationID.xy);
    if (corner.x >= size.x || corner.y >= size.y) return;
    vec2 step = 0.5 / vec2(size);
    vec2 first = (vec2(corner) + 0.5) / vec2(size);
    vec2 second = (vec2(corner + 1) + 0.5) / vec2(size);
    vec2 places[3] = vec2[3](first - step, first + step, second + step);
    vec4 taps[9];
    if (push.second_source == 0u) {
        for (int j = 0; j < 3; ++j) {
            for (int i = 0; i < 3; ++i) taps[3 * j + i] = Sample(push.source, vec2(places[i].x, places[j].y));
        }
    } else {
        vec2 before = vec2(imageSize(chain_images[push.source]));
        for (int j = 0; j < 3; ++j) {
            for (int i = 0; i < 3; ++i) taps[3 * j + i] = Bilinear(push.source, vec2(places[i].x, places[j].y) * before);
        }
    }
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            ivec2 texel = corner + ivec2(x, y);
            if (texel.x >= size.x || texel.y >= size.y) continue;
            int t = 3 * y + x;
            vec4 sum = taps[t] + taps[t + 1] + taps[t + 3] + taps[t + 4];
            vec4 colour = max(sum * 0.25, vec4(0.0));
            if (push.threshold > 0.0 || push.knee > 0.0) colour.rgb = BrightPart(colour.rgb);
            imageStore(storage_images[push.destination], texel, vec4(colour.rgb, 1.0));
        }
    }
}
