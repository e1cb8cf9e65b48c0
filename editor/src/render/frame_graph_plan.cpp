// Building the main window's frame graph from its key: the background, the preview's particles and
// ribbons, sprite-data playback, bloom and tone mapping, the sprite-sheet tab, the shape preview,
// the preset preview and last the GUI into the swapchain (which tone-maps the preview in place when
// its target has the canvas's size). Every pass and resource name is unique in
// a graph: the preset preview's ribbon passes carry a "Preset " prefix beside the preview's own.
#include "render/frame_graph_plan.h"

#include <string.h>

#include "render/post_processing.h"
#include "render/render_resources.h"
#include "render/ribbon_renderer.h"

namespace vyr_editor {

namespace {

// Transient image and buffer flags (the renderer's).
constexpr uint32_t kCopyable = vesk_image_resource_transfer_source | vesk_image_resource_transfer_destination;
constexpr uint32_t kArrayView = vesk_image_resource_array_view;
constexpr uint32_t kStorage = 0;
constexpr uint32_t kVertex = vesk_buffer_resource_vertex;
constexpr uint32_t kIndex = vesk_buffer_resource_index;
constexpr uint32_t kHdrFormat = vesk_format_r16g16b16a16_sfloat;
constexpr uint32_t kLdrFormat = vesk_format_r8g8b8a8_unorm;
constexpr uint64_t kMinimumUploadBytes = 128;

// The names of one ribbon pass chain: its five buffers and three passes.
struct RibbonNames {
    const char* buffers[5]; // segment, instance, emitter, vertex, index
    const char* transfer;
    const char* compute;
    const char* draw;       // null: the caller's render pass draws them
};
constexpr RibbonNames kPreviewRibbons = {{kPreviewRibbonBuffers.names[0], kPreviewRibbonBuffers.names[1], kPreviewRibbonBuffers.names[2],
                                          kPreviewRibbonBuffers.names[3], kPreviewRibbonBuffers.names[4]},
                                         "Transfer Ribbon Data", "Compute Ribbons", nullptr};
constexpr RibbonNames kPresetRibbons = {{"Ribbon Segment Buffer", "Ribbon Instance Buffer", "Emitter Buffer", "Ribbon Vertex Buffer",
                                         "Ribbon Index Buffer"},
                                        "Preset Transfer Ribbon Data", "Preset Compute Ribbons", "Draw Ribbons Pass"};
constexpr uint32_t kRibbonNodeFlags[5] = {kStorage, kStorage, kStorage, kVertex, kIndex};

// The task of a pass whose drawing comes with the preview drawing passes: it records nothing yet.
void NotDrawnYet(vesk_command_list_t*, void*) {}

// The preview's ribbon batch (user data: the vyr_ribbon_renderer_s) into its own buffers.
void UploadPreviewRibbons(vesk_command_list_t* list, void* renderer) {
    UploadRibbonBatch(list, (const vyr_ribbon_renderer_s*)renderer, kPreviewRibbonBuffers);
}
void ComputePreviewRibbons(vesk_command_list_t* list, void* renderer) {
    ComputeRibbonBatch(list, (const vyr_ribbon_renderer_s*)renderer, kPreviewRibbonBuffers);
}

void UploadLayer(vesk_command_list_t* list, void* layer) {
    if (layer) vesk_UploadInstanceLayerData(list, layer);
}

// Size providers: each reads the frame's sizes from the resource's user data.
uint32_t AtLeastOne(uint32_t value) { return value ? value : 1; }
MainFrameGraphSizes* SizesOf(vesk_resource_node_t* resource) { return (MainFrameGraphSizes*)vesk_GetResourceUserData(resource); }

void SetImageSize(vesk_resource_node_t* resource, uint32_t width, uint32_t height) {
    vesk_SetResourceWidth(resource, AtLeastOne(width));
    vesk_SetResourceHeight(resource, AtLeastOne(height));
}
void PreviewSize(vesk_context_t*, vesk_resource_node_t* resource) {
    if (const MainFrameGraphSizes* sizes = SizesOf(resource)) SetImageSize(resource, sizes->preview_width, sizes->preview_height);
}
void SpriteSheetSize(vesk_context_t*, vesk_resource_node_t* resource) {
    if (const MainFrameGraphSizes* sizes = SizesOf(resource)) SetImageSize(resource, sizes->sprite_sheet_width, sizes->sprite_sheet_height);
}
void ShapeSize(vesk_context_t*, vesk_resource_node_t* resource) {
    if (const MainFrameGraphSizes* sizes = SizesOf(resource)) SetImageSize(resource, sizes->shape_width, sizes->shape_height);
}
void GpuUploadSize(vesk_context_t*, vesk_resource_node_t* resource) {
    if (const MainFrameGraphSizes* sizes = SizesOf(resource)) {
        vesk_SetResourceBufferSize(resource, sizes->gpu_upload_bytes > kMinimumUploadBytes ? sizes->gpu_upload_bytes : kMinimumUploadBytes);
    }
}
template <bool Preset, uint32_t Which>
void RibbonSize(vesk_context_t*, vesk_resource_node_t* resource) {
    if (const MainFrameGraphSizes* sizes = SizesOf(resource)) {
        const uint64_t bytes = Preset ? sizes->preset_ribbon_bytes[Which] : sizes->preview_ribbon_bytes[Which];
        vesk_SetResourceBufferSize(resource, bytes ? bytes : 4);
    }
}
template <bool Preset>
constexpr vesk_resource_provider_t kRibbonProviders[5] = {RibbonSize<Preset, 0>, RibbonSize<Preset, 1>, RibbonSize<Preset, 2>,
                                                          RibbonSize<Preset, 3>, RibbonSize<Preset, 4>};

// One build: the key, the inputs and the passes declared so far.
struct Builder {
    const MainFrameGraphKey& key;
    const MainFrameGraphInputs& inputs;
    MainFrameGraphPasses* passes;
    BloomNodes last_bloom; // what the last bloom added

    bool has(uint32_t bit) const { return (key.bits & bit) != 0; }

    void note(const char* name) {
        if (passes && passes->count < kMainGraphMaxPasses) passes->names[passes->count++] = name;
    }
    void render(const char* name) { note(name), vesk_BeginRenderPass(name); }
    void compute(const char* name) { note(name), vesk_BeginComputePass(name); }
    void transfer(const char* name) { note(name), vesk_BeginTransferPass(name); }
    void end(vesk_pass_task_t task, void* user) {
        vesk_SetPassTask(task, user);
        vesk_EndPass();
    }

    vesk_resource_node_t* image(const char* name, uint32_t format, uint32_t flags, uint32_t mips, vesk_resource_provider_t provider,
                                uint32_t width = 1, uint32_t height = 1) {
        vesk_image_resource_info_t info = {format, flags, width, height, mips, 1};
        vesk_resource_node_t* node = vesk_AddTransientImageResource(name, &info);
        if (node && provider) {
            vesk_SetResourceUserData(node, inputs.sizes);
            vesk_SetResourceImageProvider(node, provider);
        }
        return node;
    }
    vesk_resource_node_t* buffer(const char* name, uint32_t flags, uint64_t size, vesk_resource_provider_t provider) {
        vesk_buffer_resource_info_t info = {flags, size};
        vesk_resource_node_t* node = vesk_AddTransientBufferResource(name, &info);
        if (node && provider) {
            vesk_SetResourceUserData(node, inputs.sizes);
            vesk_SetResourceBufferProvider(node, provider);
        }
        return node;
    }
    // A layer's instance buffer of this or the previous frame in flight.
    vesk_resource_node_t* layer_buffer(const char* name, vesk_layer_t* layer, int previous) {
        if (layer) return vesk_AddTransientLayerResource(name, layer, previous);
        return buffer(name, kStorage, kInstanceBytes, nullptr);
    }

    // Transfer and compute passes of a ribbon batch (their tasks over `renderer`, or none when it is
    // null); returns the vertex and index buffers.
    void ribbons(const RibbonNames& names, const vesk_resource_provider_t* providers, vesk_resource_node_t* nodes[5], void* renderer,
                 vesk_pass_task_t upload, vesk_pass_task_t build) {
        for (uint32_t i = 0; i < 5; ++i) nodes[i] = buffer(names.buffers[i], kRibbonNodeFlags[i], 4, providers[i]);
        transfer(names.transfer);
        for (uint32_t i = 0; i < 3; ++i) vesk_ConnectOutput(nodes[i]);
        end(renderer ? upload : NotDrawnYet, renderer ? renderer : inputs.task_user);
        compute(names.compute);
        for (uint32_t i = 0; i < 3; ++i) vesk_ConnectInput(nodes[i]);
        vesk_ConnectOutput(nodes[3]);
        vesk_ConnectOutput(nodes[4]);
        end(renderer ? build : NotDrawnYet, renderer ? renderer : inputs.task_user);
    }

    // The sprite-data playback passes into the target; for the sprite-sheet tab (`sheet`) the
    // "Anim Billboard Layer" is uploaded first and drawn by "Sprite Data Pass".
    void sprite_data(vesk_resource_node_t* target, bool sheet) {
        vesk_resource_node_t* layer_write = nullptr;
        vesk_resource_node_t* layer_read = nullptr;
        if (sheet) {
            layer_write = layer_buffer("Anim Write particle buffer", inputs.sheet_layer, 0);
            layer_read = layer_buffer("Anim Read particle buffer", inputs.sheet_layer, 1);
            transfer("Upload Anim Billboard Layer");
            vesk_ConnectOutput(layer_write), vesk_ConnectOutput(layer_read);
            end(UploadLayer, inputs.sheet_layer);
        }
        vesk_resource_node_t* offsets = buffer("Buffer Offsets", kStorage, 4, nullptr);
        vesk_resource_node_t* instances = buffer("Animation Instances", kStorage, 4, nullptr);
        vesk_resource_node_t* billboards = buffer("Billboard Instances", kStorage, kInstanceBytes, nullptr);
        vesk_resource_node_t* ribbon_rows = buffer("Ribbons", kStorage, 4, nullptr);
        vesk_resource_node_t* ribbon_offsets = buffer("Ribbon Buffer Offsets", kStorage, 4, nullptr);
        vesk_resource_node_t* vertices = buffer("Playback Ribbon Vertex Buffer", kVertex, 32, nullptr);
        vesk_resource_node_t* indices = buffer("Playback Ribbon Index Buffer", kIndex, 4, nullptr);
        transfer("Transfer Animation Data");
        vesk_ConnectOutput(offsets), vesk_ConnectOutput(ribbon_offsets), vesk_ConnectOutput(instances);
        end(NotDrawnYet, inputs.task_user);
        compute("Compute Sprite Data");
        vesk_ConnectInput(offsets), vesk_ConnectInput(ribbon_offsets), vesk_ConnectInput(instances);
        vesk_ConnectOutput(billboards), vesk_ConnectOutput(ribbon_rows);
        end(NotDrawnYet, inputs.task_user);
        compute("Compute Ribbon Geometry");
        vesk_ConnectInput(ribbon_rows);
        vesk_ConnectOutput(vertices), vesk_ConnectOutput(indices);
        end(NotDrawnYet, inputs.task_user);
        render("Sprite Data Pass");
        vesk_ConnectInput(billboards), vesk_ConnectInput(ribbon_rows), vesk_ConnectInput(vertices), vesk_ConnectInput(indices);
        if (sheet) vesk_ConnectInput(layer_write), vesk_ConnectInput(layer_read);
        vesk_ConnectOutput(target);
        if (sheet && inputs.sheet_task) {
            end(inputs.sheet_task, inputs.sheet_user);
        } else {
            end(NotDrawnYet, inputs.task_user);
        }
    }

    // Bloom on source with the chain's mip count and names; returns its composite.
    vesk_resource_node_t* bloom(vesk_resource_node_t* source, uint32_t mips, vesk_resource_provider_t provider, void* bloom_user,
                                const PostChainNames* names) {
        BloomImages images = {mips ? mips : kDefaultBloomMips, 1, 1, provider, inputs.sizes, has(MainGraph_ToneMapping), names};
        vesk_resource_node_t* composite = AddBloomPasses(source, images, bloom_user, &last_bloom);
        for (const char* name : last_bloom.pass_names) note(name);
        return composite;
    }

    // Tone mapping of source (the bloom composite of hdr, or hdr itself) over the background into
    // the chain's tone-mapped target, 8 bits a channel as the window it is shown in: its colours are
    // clamped to 0..1 and land in the window's 8 bits unchanged, while a software rasterizer writes and
    // reads half the bytes. After bloom the pass reads hdr and the upsample chain in the
    // composite's stead and adds the bloom itself, so the composite pass, which nothing then
    // reads, is culled.
    vesk_resource_node_t* tonemap(vesk_resource_node_t* source, vesk_resource_node_t* hdr, vesk_resource_node_t* background,
                                  vesk_resource_provider_t provider, void* tonemap_user, const PostChainNames& names) {
        vesk_resource_node_t* tonemapped = image(names.tonemapped, kLdrFormat, kArrayView, 1, provider);
        render(names.tonemap_pass);
        vesk_ConnectInput(hdr), vesk_ConnectInput(background), vesk_ConnectOutput(tonemapped);
        if (hdr != source) vesk_ConnectInput(last_bloom.up);
        end(tonemap_user ? DrawTonemap : NotDrawnYet, tonemap_user);
        return tonemapped;
    }

    // The preview tab's particles (CPU and GPU) and ribbons into the target.
    void preview(vesk_resource_node_t* target) {
        vesk_resource_node_t* write = layer_buffer("Write particle buffer", inputs.library_layer, 0);
        vesk_resource_node_t* read = layer_buffer("Read particle buffer", inputs.library_layer, 1);
        transfer("Upload VYR Pass");
        vesk_ConnectOutput(write), vesk_ConnectOutput(read);
        end(UploadLayer, inputs.library_layer);
        if (has(MainGraph_GpuParticles) && inputs.gpu_particle_pool) {
            vesk_resource_node_t* upload = buffer("GPU Particle Upload", kStorage, kMinimumUploadBytes, GpuUploadSize);
            vesk_resource_node_t* pool = vesk_ImportBufferResource("GPU Particle Pool", inputs.gpu_particle_pool, nullptr);
            if (has(MainGraph_CarryIntoRead) || has(MainGraph_CarryIntoWrite)) {
                const bool into_read = has(MainGraph_CarryIntoRead);
                transfer("Carry GPU Instances");
                vesk_ConnectInput(into_read ? read : write), vesk_ConnectOutput(into_read ? write : read);
                end(NotDrawnYet, inputs.task_user);
            }
            transfer("Transfer GPU Particle Data");
            vesk_ConnectOutput(upload);
            end(NotDrawnYet, inputs.task_user);
            compute("Simulate GPU Particles");
            vesk_ConnectInput(upload), vesk_ConnectInput(pool), vesk_ConnectInput(write);
            if (has(MainGraph_CarryIntoWrite)) vesk_ConnectInput(read);
            vesk_ConnectOutput(pool), vesk_ConnectOutput(write);
            end(NotDrawnYet, inputs.task_user);
            if (has(MainGraph_GpuReadBack)) {
                transfer("Read Back GPU Particles");
                vesk_ConnectInput(pool);
                vesk_DoNotCull();
                end(NotDrawnYet, inputs.task_user);
            }
        }
        vesk_resource_node_t* ribbon_nodes[5] = {};
        if (has(MainGraph_PreviewRibbons)) {
            ribbons(kPreviewRibbons, kRibbonProviders<false>, ribbon_nodes, inputs.preview_ribbons, UploadPreviewRibbons, ComputePreviewRibbons);
        }
        render("Preview Pass");
        vesk_ConnectInput(write), vesk_ConnectInput(read);
        if (has(MainGraph_PreviewRibbons)) vesk_ConnectInput(ribbon_nodes[3]), vesk_ConnectInput(ribbon_nodes[4]);
        vesk_ConnectOutput(target);
        if (inputs.preview_task) {
            end(inputs.preview_task, inputs.preview_user);
        } else {
            end(NotDrawnYet, inputs.task_user);
        }
    }

    vesk_resource_node_t* preset() {
        vesk_resource_node_t* write = layer_buffer("Preset Write particle buffer", inputs.preset_layer, 0);
        vesk_resource_node_t* read = layer_buffer("Preset Read particle buffer", inputs.preset_layer, 1);
        vesk_resource_node_t* target = image("Preset Target", kLdrFormat, kArrayView, 1, nullptr, kPresetTargetSide, kPresetTargetSide);
        vesk_SetResourceClearColor(target, 0.0f, 0.0f, 0.0f, 1.0f);
        transfer("Upload Preset VYR Pass");
        vesk_ConnectOutput(write), vesk_ConnectOutput(read);
        end(UploadLayer, inputs.preset_layer);
        render("Preset Preview Pass");
        vesk_ConnectInput(write), vesk_ConnectInput(read), vesk_ConnectOutput(target);
        if (inputs.preset_task) {
            end(inputs.preset_task, inputs.preset_user);
        } else {
            end(NotDrawnYet, inputs.task_user);
        }
        if (has(MainGraph_PresetRibbons)) {
            vesk_resource_node_t* nodes[5] = {};
            // The renderer's own passes, as a host that is not the editor would add them.
            ribbons(kPresetRibbons, kRibbonProviders<true>, nodes, inputs.preset_ribbons, vesk_vyr_UploadRibbonData,
                    vesk_vyr_RibbonComputeFunction);
            render(kPresetRibbons.draw);
            vesk_ConnectInput(nodes[3]), vesk_ConnectInput(nodes[4]), vesk_ConnectOutput(target);
            if (inputs.preset_ribbons) {
                end(vesk_vyr_RenderRibbons, inputs.preset_ribbons);
            } else {
                end(NotDrawnYet, inputs.task_user);
            }
        }
        return target;
    }
};

} // namespace

vesk_resource_node_t* AddBloomPasses(vesk_resource_node_t* source, const BloomImages& images, void* bloom_user, BloomNodes* nodes) {
    auto image = [&](const char* name, uint32_t flags, uint32_t mips) {
        vesk_image_resource_info_t info = {kHdrFormat, flags, AtLeastOne(images.width), AtLeastOne(images.height), mips, 1};
        vesk_resource_node_t* node = vesk_AddTransientImageResource(name, &info);
        if (node && images.provider) {
            vesk_SetResourceUserData(node, images.provider_user);
            vesk_SetResourceImageProvider(node, images.provider);
        }
        return node;
    };
    const PostChainNames& chain = ChainNamesOf(images.names);
    const uint32_t mips = images.mips < 2 ? 2 : images.mips;
    vesk_resource_node_t* down = image(chain.downsampler, kCopyable, mips);
    vesk_resource_node_t* up = image(chain.upsampler, kCopyable, mips);
    vesk_resource_node_t* composite = image(chain.composite, images.tone_mapped ? 0 : kArrayView, 1);
    vesk_SetResourceClearColor(composite, 0.0f, 0.0f, 0.0f, 0.0f); // the composite adds onto it
    const bool drawn = bloom_user != nullptr;
    const char* names[3] = {chain.downsample_pass, chain.upsample_pass, chain.composite_pass};
    if (nodes) *nodes = {{names[0], names[1], names[2]}, down, up, composite};
    vesk_BeginComputePass(names[0]);
    vesk_ConnectInput(source), vesk_ConnectOutput(down);
    vesk_SetPassTask(drawn ? DownsampleCompute : NotDrawnYet, bloom_user);
    vesk_EndPass();
    vesk_BeginComputePass(names[1]);
    vesk_ConnectInput(down), vesk_ConnectOutput(up);
    vesk_SetPassTask(drawn ? UpsampleCompute : NotDrawnYet, bloom_user);
    vesk_EndPass();
    vesk_BeginRenderPass(names[2]);
    vesk_ConnectInput(source), vesk_ConnectInput(up), vesk_ConnectOutput(composite);
    vesk_SetPassTask(drawn ? DrawBloom : NotDrawnYet, bloom_user);
    vesk_EndPass();
    return composite;
}

MainFrameGraphKey MainFrameGraphKeyOf(const MainFrameGraphState& state) {
    uint32_t bits = MainGraph_ToneMapping;
    const bool sprite_sheet = state.sprite_sheet_tab;
    if (state.preview_tab) bits |= MainGraph_PreviewTab;
    if (state.preview_ribbons) bits |= MainGraph_PreviewRibbons;
    if (state.sprite_data_tab && !sprite_sheet) bits |= MainGraph_SpriteDataTab;
    if (sprite_sheet) bits |= MainGraph_SpriteSheetTab;
    if (state.emitter_edited) bits |= MainGraph_EmitterEdited;
    if (state.preset_visible) bits |= MainGraph_PresetVisible;
    if (state.bloom) bits |= MainGraph_Bloom;
    if (state.magenta_mask) bits |= MainGraph_MagentaMask;
    if (state.preset_ribbons) bits |= MainGraph_PresetRibbons;
    if (state.gui_draw_data) bits |= MainGraph_GuiDrawData;
    const bool preview_chain = state.preview_tab || (state.sprite_data_tab && !sprite_sheet);
    if (state.tone_map_in_gui && state.gui_draw_data && preview_chain) bits |= MainGraph_ToneMapInGui;
    if (state.kept_background) {
        bits |= MainGraph_KeptBackground;
        if (state.background_as_kept) bits |= MainGraph_BackgroundAsKept;
    }
    if (state.preview_tab && state.gpu_particles) {
        bits |= MainGraph_GpuParticles;
        if (state.gpu_read_back) bits |= MainGraph_GpuReadBack;
        if (state.carry_mode == 1) bits |= MainGraph_CarryIntoRead;
        if (state.carry_mode == 2) bits |= MainGraph_CarryIntoWrite;
    }
    // A chain of one level would composite a level nobody wrote: two at least (and 8 at most, the
    // most a record asks for, so each count fits its byte).
    auto chain_mips = [](uint32_t asked) { return asked == 0 ? kDefaultBloomMips : asked < 2 ? 2u : asked > 8 ? 8u : asked; };
    const uint32_t sheet_mips = sprite_sheet ? chain_mips(state.sheet_bloom_mips) : 0;
    return {bits, chain_mips(state.bloom_mips) | sheet_mips << 8};
}

vesk_frame_graph_t* BuildMainFrameGraph(vesk_context_t* context, const MainFrameGraphKey& key, const MainFrameGraphInputs& inputs,
                                        MainFrameGraphPasses* passes) {
    if (passes) passes->count = 0;
    vesk_frame_graph_cache_key_t cache_key;
    vesk_InitialiseCacheKey(&cache_key, context, &key, sizeof(key));
    if (!vesk_BeginFrameGraph(context, "Main Frame Graph", &cache_key)) return nullptr;
    Builder b = {key, inputs, passes, {}};
    const bool bloom = b.has(MainGraph_Bloom);
    const uint32_t mips = PreviewBloomMipsOf(key) ? PreviewBloomMipsOf(key) : kDefaultBloomMips;
    vesk_ImportSwapchainResource();

    vesk_resource_node_t* preview_target = nullptr;
    if (b.has(MainGraph_PreviewTab) || b.has(MainGraph_SpriteDataTab)) {
        // Read by the bloom and tone-mapping passes as 2D images (binding 1); only what the GUI
        // shows needs the array view of binding 3.
        preview_target = b.image("Preview Tab Target", kHdrFormat, bloom ? kCopyable : 0, bloom ? mips : 1, PreviewSize);
        if (preview_target) vesk_SetResourceClearColor(preview_target, 0.0f, 0.0f, 0.0f, 0.0f);
    }
    // The preview's background is its kept image when it has one (sampled by the tone mapping of
    // earlier frames, which a redraw waits for), else a transient of the frame.
    const bool kept = b.has(MainGraph_KeptBackground) && inputs.kept_background;
    vesk_resource_node_t* background = kept ? vesk_ImportImageResource("Background Target", inputs.kept_background, nullptr)
                                            : b.image("Background Target", kLdrFormat, 0, 1, PreviewSize);
    if (kept) vesk_SetResourceSampledEarlier(background);
    if (background && inputs.background_color) {
        const float* c = inputs.background_color;
        vesk_SetResourceClearColor(background, c[0], c[1], c[2], 1.0f);
    }
    // No depth: the ground plane is one square that nothing else in the pass overlaps, and the
    // preview's particles draw into their own target without a depth test. With nothing to keep it,
    // the pass is culled when no tone mapping reads a transient background. A kept image that
    // already shows this frame's background is read as it is.
    if (!kept || !b.has(MainGraph_BackgroundAsKept)) {
        b.render("Background Pass");
        vesk_ConnectOutput(background);
        b.end(inputs.background_task ? inputs.background_task : NotDrawnYet, inputs.task_user);
    }

    if (b.has(MainGraph_PreviewTab)) {
        b.preview(preview_target);
    } else if (b.has(MainGraph_SpriteDataTab)) {
        b.sprite_data(preview_target, false);
    }

    // The preview and the sprite sheet each have their own bloom and tone-mapping chain, so both
    // windows show their own picture when both are open.
    // Tone-mapped in the GUI pass, the preview is written straight into the window under its canvas:
    // the GUI pass reads the HDR target, the background and the bloom where the tone mapping pass
    // would, and no tone-mapped image is written and read again at full size.
    vesk_resource_node_t* preview_result = preview_target;
    vesk_resource_node_t* preview_bloom = nullptr;
    const bool tone_map_in_gui = b.has(MainGraph_ToneMapInGui) && b.has(MainGraph_ToneMapping);
    if (preview_target) {
        if (bloom) {
            preview_result = b.bloom(preview_target, mips, PreviewSize, inputs.bloom_user, &kPreviewChainNames);
            preview_bloom = b.last_bloom.up;
        }
        if (b.has(MainGraph_ToneMapping) && !tone_map_in_gui) {
            preview_result = b.tonemap(preview_result, preview_target, background, PreviewSize, inputs.tonemap_user, kPreviewChainNames);
        }
    }

    vesk_resource_node_t* sprite_sheet_result = nullptr;
    if (b.has(MainGraph_SpriteSheetTab)) {
        // The sheet's ground, seen by the sheet camera at the frame's size.
        vesk_resource_node_t* sheet_background = b.image(kSheetChainNames.background, kLdrFormat, 0, 1, SpriteSheetSize);
        if (sheet_background && inputs.background_color) {
            const float* c = inputs.background_color;
            vesk_SetResourceClearColor(sheet_background, c[0], c[1], c[2], 1.0f);
        }
        b.render("Sprite Sheet Background Pass");
        vesk_ConnectOutput(sheet_background);
        b.end(inputs.sheet_background_task ? inputs.sheet_background_task : NotDrawnYet, inputs.task_user);
        vesk_resource_node_t* target = b.image("Sprite Sheet Tab Target", kHdrFormat, 0, 1, SpriteSheetSize);
        vesk_SetResourceClearColor(target, 0.0f, 0.0f, 0.0f, 0.0f);
        b.sprite_data(target, true);
        sprite_sheet_result = bloom ? b.bloom(target, SheetBloomMipsOf(key), SpriteSheetSize, inputs.sheet_bloom_user, &kSheetChainNames) : target;
        if (b.has(MainGraph_ToneMapping) || b.has(MainGraph_MagentaMask)) {
            sprite_sheet_result = b.tonemap(sprite_sheet_result, target, sheet_background, SpriteSheetSize, inputs.sheet_tonemap_user,
                                            kSheetChainNames);
        }
    }

    vesk_resource_node_t* shape = nullptr;
    if (b.has(MainGraph_EmitterEdited)) {
        shape = b.image("Shape Target", kHdrFormat, kArrayView, 1, ShapeSize);
        vesk_SetResourceClearColor(shape, 0.0f, 0.0f, 0.0f, 0.0f);
        b.render("Draw Shape Preview");
        vesk_ConnectOutput(shape);
        b.end(inputs.shape_task ? inputs.shape_task : NotDrawnYet, inputs.shape_user);
    }

    vesk_resource_node_t* preset = b.has(MainGraph_PresetVisible) ? b.preset() : nullptr;

    vesk_pass_node_t* gui = b.has(MainGraph_GuiDrawData) && inputs.begin_gui_pass ? inputs.begin_gui_pass(inputs.gui_user) : nullptr;
    if (gui) {
        b.note("GUI Pass");
        if (tone_map_in_gui && preview_target) {
            vesk_ConnectInput(preview_target), vesk_ConnectInput(background);
            if (preview_bloom) vesk_ConnectInput(preview_bloom);
            preview_result = nullptr;
        }
        vesk_resource_node_t* shown[] = {preview_result, sprite_sheet_result, shape, preset};
        for (vesk_resource_node_t* input : shown) {
            if (input) vesk_ConnectInput(input);
        }
    } else {
        b.render("Draw Nothing");
        vesk_SetPassTask(vesk_EmptyRenderPass, nullptr);
    }
    vesk_ConnectSwapChainOutput();
    vesk_EndPass();
    return vesk_EndFrameGraph();
}

vesk_frame_graph_t* MainFrameGraphFor(vesk_context_t* context, const MainFrameGraphState& state, const MainFrameGraphInputs& inputs,
                                      MainFrameGraphPasses* passes) {
    const MainFrameGraphKey key = MainFrameGraphKeyOf(state);
    vesk_frame_graph_cache_key_t cache_key;
    vesk_InitialiseCacheKey(&cache_key, context, &key, sizeof(key));
    if (vesk_frame_graph_t* cached = vesk_GetCachedFrameGraph(context, &cache_key)) {
        if (passes) passes->count = 0;
        // The colour is no part of the key: the cached graph clears to the one the preview has now.
        if (const float* c = inputs.background_color) {
            vesk_SetFrameGraphClearColor(cached, "Background Target", c[0], c[1], c[2], 1.0f);
            vesk_SetFrameGraphClearColor(cached, kSheetChainNames.background, c[0], c[1], c[2], 1.0f);
        }
        return cached;
    }
    return BuildMainFrameGraph(context, key, inputs, passes);
}

} // namespace vyr_editor
