#version 450
#extension GL_EXT_nonuniform_qualifier : require
// The exporter's "Image Processor": copies one rendered frame (half-float, premultiplied) into the
// sprite sheet (8-bit RGBA) at (x, y), straightening the alpha on the way ("Full Color"), or as
// white with the frame's alpha ("1 Color Alpha"), or as its grey level with the alpha ("Grey
// Scale"). One invocation per sheet texel in 16 x 16 groups; texels outside the sheet, or whose
// place in the frame is outside it, are left alone.
layout(set = 0, binding = 6, rgba16f) uniform readonly image2D frames[];
layout(set = 0, binding = 6, rgba8) uniform writeonly image2D sheets[];

layout(push_constant) uniform ImagePush {
    int x;            // where the frame's top-left texel goes in the sheet
    int y;
    int color_option; // 0 full colour, 1 white with alpha, 2 grey scale
    uint source;      // storage index of the frame
    uint destination; // storage index of the sheet
} push;

layout(local_size_x = 16, local_size_y = 16) in;

void main() {
    ivec2 texel = ivec2(gl_GlobalInvocationID.xy);
    ivec2 sheet_size = imageSize(sheets[nonuniformEXT(push.destination)]);
    ivec2 frame_size = imageSize(frames[nonuniformEXT(push.source)]);
    ivec2 from = texel - ivec2(push.x, push.y);
    if (any(greaterThanEqual(texel, sheet_size)) || any(lessThan(from, ivec2(0))) || any(greaterThanEqual(from, frame_size))) return;
    vec4 colour = clamp(imageLoad(frames[nonuniformEXT(push.source)], from), 0.0, 1.0);
    vec3 straight = colour.a > 0.0 ? clamp(colour.rgb / colour.a, 0.0, 1.0) : vec3(0.0);
    vec4 written;
    if (push.color_option == 1) written = vec4(1.0, 1.0, 1.0, colour.a);
    else if (push.color_option == 2) written = vec4(vec3(dot(straight, vec3(0.2126, 0.7152, 0.0722))), colour.a);
    else written = vec4(straight, colour.a);
    imageStore(sheets[nonuniformEXT(push.destination)], texel, written);
}
