// The shape preview of the gradient editor on the GPU: the pass that draws one frame of the edited
// emitter's shape into "Shape Target", and the interface callback that shows that target.
#include <imgui.h>

#include "preview/preview.h"
#include "vesk/vesk_imgui.h"

namespace vyr_editor {

void DrawShapePreview(vesk_command_list_t* list, void* user) {
    const Preview* preview = (const Preview*)user;
    if (!preview || !preview->canvas.shape_preview.ready) return;
    vesk_resource_node_t* target = vesk_GetPassOutputResource(list, kShapeTarget);
    vesk_pipeline_t* pipeline = vesk_GetPipeline(preview->render.pipelines.templates[PreviewPipeline_ShapePreview], list);
    if (!target || !pipeline) return;
    vesk_cmd_Clip(list, 0.0f, 0.0f, (float)vesk_GetResourceWidth(target), (float)vesk_GetResourceHeight(target), 0.0f, 1.0f);
    vesk_cmd_BindPipeline(list, pipeline);
    vesk_cmd_SendPushConstants(list, &preview->canvas.shape_preview.push, sizeof(preview->canvas.shape_preview.push));
    vesk_cmd_Draw(list, 3, 1, 0, 0);
}

void ImGuiShapePreviewTargetCallback(const ImDrawList*, const ImDrawCmd* command) {
    vesk_imgui_callback_data_t* data = (vesk_imgui_callback_data_t*)command->UserCallbackData;
    if (!data) return;
    Preview* preview = (Preview*)data->user_data;
    if (vesk_resource_node_t* target = vesk_GetPassInputResource(data->list, kShapeTarget)) {
        preview->canvas.shape_preview.region.image_bindless_index =
            vesk_GetTransientSampledImageBindlessIndex(data->list, target, kSampledArrayBinding);
    }
    *data->pipeline = vesk_GetPipeline(preview->render.pipelines.templates[PreviewPipeline_ImGuiSpriteBlend], data->list);
}

} // namespace vyr_editor
