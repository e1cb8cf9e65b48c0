// MSDF text drawing: the text pipeline, text layers of 32-byte instances, and laying formatted text
// out into one instance per drawn character.

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "assets/msdf_fonts.h"
#include "layers/layers.h"
#include "pipelines/pipelines.h"

namespace {

constexpr uint32_t kSpirvMagic = 0x07230203u;
constexpr unsigned char kLastTextAsciiByte = 127;
constexpr float kLargestPackedSize = 32767.0f; // the largest value of a 16-bit size

// Vertex input of the text pipeline: one instance-rate binding of vesk_font_instance_t records.
struct font_attribute {
    uint32_t location, format, offset;
};
constexpr font_attribute kFontAttributes[] = {
    {0, vesk_format_r32g32_sfloat, offsetof(vesk_font_instance_t, position)},
    {1, vesk_format_r16g16b16a16_snorm, offsetof(vesk_font_instance_t, uv)},
    {2, vesk_format_r8g8b8a8_unorm, offsetof(vesk_font_instance_t, colour)},
    {3, vesk_format_r16g16_sscaled, offsetof(vesk_font_instance_t, size)},
    {4, vesk_format_r32_uint, offsetof(vesk_font_instance_t, layer)},
};
constexpr uint32_t kInstanceRate = 1;

// True when the file starts with the SPIR-V magic number (a precompiled shader).
bool IsSpirvFile(const char* path) {
    FILE* file = path ? fopen(path, "rb") : nullptr;
    if (!file) return false;
    uint32_t magic = 0;
    const bool spirv = fread(&magic, sizeof(magic), 1, file) == 1 && magic == kSpirvMagic;
    fclose(file);
    return spirv;
}

// A shader from the file: SPIR-V taken as it is, GLSL compiled (and remembered for hot reload).
// The null handle when it cannot be made (a SPIR-V file that cannot be read gives an empty shader,
// which is freed here so that no pipeline is built from it).
vesk_shader_handle FontShader(vesk_device_t* device, const char* path, const char* name, uint32_t type) {
    if (!IsSpirvFile(path)) return vesk_CreateShaderFromFile(device, path, name, type, nullptr, 1);
    vesk_shader_handle shader = vesk_CreateShaderFromBinaryFile(device, path, type);
    vesk_shader_t* record = vesk_GetShader(shader);
    if (record && vesk_GetCompiledShaderSize(record) == 0) {
        vesk_FreeShader(shader);
        return {};
    }
    return shader;
}

// The font of the layer's open instruction when it is a text instruction, else null.
vesk_msdf_font_t* OpenFont(vesk_layer_t* layer) {
    return layer->open.draw_mode == vesk_layer_draw_text ? (vesk_msdf_font_t*)layer->open.asset : nullptr;
}

// A glyph size in the instance's packed form: pixels x 32767 / 4096, truncated, kept inside 16 bits
// (a glyph wider than 4096 pixels would otherwise wrap to a negative size).
int16_t PackedSize(float pixels) {
    float value = pixels * VESK_FONT_INSTANCE_SIZE_SCALE;
    if (!(value > 0.0f)) return 0;
    return (int16_t)(value < kLargestPackedSize ? value : kLargestPackedSize);
}

// True when the character is drawn: a glyph with a bitmap in the atlas. Spaces, line feeds and the
// control characters a font generates nothing for advance the pen only.
bool HasBitmap(const vesk_font_character_t& character) {
    return character.flags == 0 && character.region.width != 0 && character.region.height != 0 && character.width > 0.0f &&
           character.height > 0.0f;
}

// Writes one instance per drawn character of text, starting with the pen at (pen_x, baseline);
// returns the pen's x after the last character.
float LayOutText(vesk_layer_t* layer, const vesk_msdf_font_t* font, const char* text, float pen_x, float baseline, float size,
                 float letter_spacing) {
    const float line_start = pen_x;
    const float line_height = font->size * size;
    const bool has_atlas = font->bindless_index != VESK_NO_BINDLESS_INDEX;
    for (const unsigned char* byte = (const unsigned char*)text; *byte; byte++) {
        if (*byte > kLastTextAsciiByte) continue;
        const vesk_font_character_t& character = font->characters[*byte];
        if (character.flags == vesk_font_character_line_break) {
            // As measured: the pen restarts at the line's start, then the break advances it.
            pen_x = line_start;
            baseline += line_height;
        } else if (has_atlas && HasBitmap(character)) {
            auto* instance = (vesk_font_instance_t*)vesk_NextInstance(layer);
            if (instance) {
                instance->position[0] = pen_x + character.left * size;
                instance->position[1] = baseline - character.top * size;
                instance->uv = character.region.uv_packed;
                instance->colour = layer->color;
                instance->size[0] = PackedSize(character.width * size);
                instance->size[1] = PackedSize(character.height * size);
                instance->layer = character.region.layer_index;
            }
        }
        pen_x += character.advance * size + letter_spacing;
    }
    return pen_x;
}

} // namespace

vesk_font_resources_t vesk_CreateFontResources(vesk_context_t* context, const char* vertex_spv_path, const char* fragment_spv_path) {
    vesk_font_resources_t resources = {};
    vesk_device_t* device = context ? vesk_GetContextDevice(context) : nullptr;
    if (!device) return resources;
    vesk_shader_handle vertex = FontShader(device, vertex_spv_path, "font_vert.spv", vesk_shader_type_vertex);
    vesk_shader_handle fragment = FontShader(device, fragment_spv_path, "font_frag.spv", vesk_shader_type_fragment);
    vesk_pipeline_template_t* pipeline =
        vesk_GetShader(vertex) && vesk_GetShader(fragment) ? vesk_CreatePipelineTemplate(device, VESK_FONT_PIPELINE_NAME) : nullptr;
    if (!pipeline) {
        if (vesk_GetShader(vertex)) vesk_FreeShader(vertex);
        if (vesk_GetShader(fragment)) vesk_FreeShader(fragment);
        return resources;
    }
    vesk_SetPipelineShaders(pipeline, vertex, fragment);
    vesk_SetPipelineEnableVertexInput(pipeline);
    vesk_AddVertexInputBindingDescription(pipeline, 0, sizeof(vesk_font_instance_t), kInstanceRate);
    for (const font_attribute& attribute : kFontAttributes) {
        vesk_AddVertexAttribute(pipeline, 0, attribute.location, attribute.format, attribute.offset);
    }
    resources.pipeline = pipeline;
    return resources;
}

void vesk_FreeFontResources(vesk_font_resources_t* resources) {
    if (!resources || !resources->pipeline) return;
    vesk_shader_handle vertex = resources->pipeline->vertex_shader;
    vesk_shader_handle fragment = resources->pipeline->fragment_shader;
    vesk_FreePipelineTemplate(resources->pipeline);
    if (vesk_GetShader(vertex)) vesk_FreeShader(vertex);
    if (vesk_GetShader(fragment)) vesk_FreeShader(fragment);
    resources->pipeline = nullptr;
}

vesk_layer_handle vesk_CreateFontLayer(vesk_context_t* context, const char* name, uint32_t initial_instances) {
    return vesk_CreateInstanceLayer(context, name, sizeof(vesk_font_instance_t), initial_instances);
}

void vesk_SetMSDFFontDrawing(vesk_layer_t* layer, vesk_msdf_font_t* font, const vesk_font_resources_t* resources) {
    vesk__step_and_close(layer);
    vesk_layer_buffers_t* set = vesk__layer_set(layer);
    set->bytes_in_use = (uint64_t)set->instance_count * layer->instance_size;
    vesk_layer_instruction_t& open = layer->open;
    open.scissor = layer->scissor;
    open.viewport = layer->viewport;
    open.first = set->instance_count;
    open.count = 0;
    open.draw_mode = vesk_layer_draw_text;
    open.pipeline = resources ? resources->pipeline : nullptr;
    open.asset = font;
    if (font) memcpy(open.push_constants, &font->push_constants, sizeof(font->push_constants));
}

float vesk_DrawMSDFText(vesk_layer_t* layer, const char* format, float x, float y, float handle_x, float handle_y, float size,
                        float letter_spacing, ...) {
    const vesk_msdf_font_t* font = layer ? OpenFont(layer) : nullptr;
    if (!font || !format) return x;
    char text[VESK_FONT_TEXT_BYTES];
    va_list args;
    va_start(args, letter_spacing);
    const int length = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (length <= 0) return x;
    const float width = vesk_TextWidth(font, text, size, letter_spacing);
    const float pen_x = x - handle_x * width;
    const float baseline = y - (handle_y * font->size * size - font->max_top * size);
    return LayOutText(layer, font, text, pen_x, baseline, size, letter_spacing);
}
