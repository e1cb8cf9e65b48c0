// Effect templates: a host's private copy of one library effect with stored overrides. Creating a
// template, reading its copy, the setters that build overrides, storing (one per key) and applying
// them, and what the library refresh needs to rebuild a copy and apply the overrides again.
//
// The copy and the template's descriptor map are the template's own; the source effect belongs to
// the library and may be deleted behind the template's back, so it is only read after it has been
// found again in the library's tree.

#include <string.h>

#include "vyrelight.h"

namespace {

bool is_live_template(const vyr_effect_template_s* effect_template) {
    return vyr__has_tag(effect_template, VYR_EFFECT_TEMPLATE_TAG);
}

// Compares addresses and reads only the tree under `root`, never `descriptor` itself. That lets
// callers ask about a pointer whose target may already have been freed; `root` and its children
// must be live.
bool subtree_holds(const vyr_effect_descriptor_s* root, const vyr_effect_descriptor_s* descriptor) {
    if (root == descriptor) return true;
    for (uint32_t i = 0; i < root->children.size; i++) {
        if (subtree_holds(root->children.data[i], descriptor)) return true;
    }
    return false;
}

// The copy's descriptor registered under `path_hash`, or null. Only descriptors of the current copy
// are handed out, so a map left behind by a rebuilt copy can never lead to a freed one.
vyr_effect_descriptor_s* template_descriptor(vyr_effect_template_s* effect_template, uint64_t path_hash) {
    if (!effect_template->effect) return nullptr;
    const vyr_storage_map_t<vyr_effect_descriptor_s*>* map = &effect_template->descriptors;
    const uint32_t index = map->GetIndex(path_hash);
    // The map reports a missing key as an index that is negative when read as signed, so this test
    // must come before the data array is touched.
    if ((int32_t)index < 0 || index >= map->data.size) return nullptr;
    vyr_effect_descriptor_s* descriptor = map->data.data[index];
    // The subtree test costs a walk over the copy on each lookup, in exchange for never returning
    // a pointer that the map holds but the copy does not.
    return descriptor && subtree_holds(effect_template->effect, descriptor) ? descriptor : nullptr;
}

// Keys for the template's map go through that map's own hasher; library_counterpart uses the
// library map's hasher for library paths. Keep each hash with its own map.
uint64_t hash_path(vyr_effect_template_s* effect_template, const char* path) {
    return vyr__hash_name(&effect_template->descriptors.hasher, path);
}

// The key of the copy's own effect: the hash of its name.
bool effect_path_hash(vyr_effect_template_s* effect_template, uint64_t* hash) {
    if (!effect_template->effect) return false;
    *hash = hash_path(effect_template, effect_template->effect->name.text);
    // The effect's key depends on the copy's current name, so overrides stored for the effect are
    // found only while that name stays the same.
    return true;
}

vyr_template_override_s make_override(uint32_t kind, uint64_t path_hash, uint32_t graph_index) {
    vyr_template_override_s record;
    // Clearing the whole record gives every value member a known zero. vyr_DisableTemplateEmitter
    // relies on this, as it passes a fresh record whose byte is 0.
    memset((void*)&record, 0, sizeof(record));
    record.kind = kind;
    record.graph_index = graph_index;
    record.path_hash = path_hash;
    return record;
}

// Reads the type without a null check, so the descriptor must be valid; vyr__is_emitter_type is
// the variant that accepts null.
bool is_emitter_type(const vyr_effect_descriptor_s* descriptor) {
    return descriptor->type == vyr_type_emitter || descriptor->type == vyr_type_ribbon_emitter;
}

// Hands back the graph in place, not a copy, so changes reach the descriptor's list. On a missing
// list or an index past its end it returns null and leaves `kind` unwritten.
vyr_graph_s* list_graph(vyr_effect_descriptor_s* descriptor, uint32_t index, uint32_t* kind) {
    vyr_graph_list_s* list = vyr__get_library_graph_list(descriptor->library, descriptor->common.graph_list);
    if (!list || index >= list->graphs.size) return nullptr;
    *kind = list->kind;
    return &list->graphs.data[index];
}

// `to` becomes `from` with every value and handle height times `scale`. It is copied afresh each
// time, so scaling again replaces the previous scale instead of compounding it.
void scale_graph_from(const vyr_graph_s* from, vyr_graph_s* to, float scale) {
    vyr__copy_graph(from, to, false);
    // Multiplies the fresh copy of the source graph: a source value of 10 scaled by 2 gives 20,
    // and a later scale of 3 gives 30, not 60.
    vyr__multiply_all_graph_values(to, scale);
    to->flags |= VYR_GRAPH_MULTI_NODE;
    const uint32_t type = to->type;
    // The refreshes come after the multiplication so that they work from the scaled nodes. The
    // range test below depends on the order of the graph type enumerators, so a type added or
    // moved within that range changes which graphs are refreshed.
    if (type == vyr_graph_overtime_blendfactor) {
        vyr__update_lerp_graph(to);
    } else if ((type >= vyr_graph_overtime_intensity && type <= vyr_graph_factor_intensity) || type == vyr_graph_force_wave) {
        vyr__update_lerp_graph(to);
        vyr__update_graph_wide_oscillator(to);
    }
}

// The library emitter standing where `descriptor` stands in the copy: the source's path followed by
// the names from the copy's effect down to `descriptor`. The source's path is the one the library
// registered (a ".N" variant when its name repeats), so the right effect is found.
vyr_effect_descriptor_s* library_counterpart(vyr_effect_template_s* effect_template, vyr_effect_descriptor_s* descriptor) {
    // Must come first, because the source's path is read further down and the source may have been
    // deleted from the library.
    if (!vyr__template_source_is_live(effect_template)) return nullptr;
    // Holds the descriptors from the target up to, but not including, the copy's effect. At 64
    // entries the search gives up rather than write past the array.
    const vyr_effect_descriptor_s* chain[64];
    uint32_t depth = 0;
    for (const vyr_effect_descriptor_s* d = descriptor; d != effect_template->effect; d = d->parent) {
        // Reaching null means the parent links ran out without meeting the copy's effect, so the
        // descriptor does not stand under it and has no counterpart.
        if (!d || depth == 64) return nullptr;
        chain[depth++] = d;
    }
    // The chain was gathered from the bottom up and is read backwards to build the path. With a
    // source path of "Fire.2" and an emitter "Sparks" inside a nested "Core", the result is
    // "Fire.2/Core/Sparks". For the copy's effect itself the path stays that of the source.
    vyr_str_t<512> path(effect_template->source->path.text);
    while (depth) path.Appendf("/%s", chain[--depth]->name.text);
    vyr_library_s* library = effect_template->library;
    return vyr__get_library_effect_by_key(library, vyr__hash_name(&library->effect_paths.hasher, path.text));
}

void apply_graph_scale(vyr_effect_template_s* effect_template, vyr_effect_descriptor_s* target, vyr_effect_descriptor_s* source,
                       uint32_t graph_index, float scale) {
    // A null source means no live original was found; the copy's graph then keeps the values it
    // has.
    if (!source) return;
    uint32_t source_kind = 0, target_kind = 0;
    vyr_graph_s* from = list_graph(source, graph_index, &source_kind);
    vyr_graph_s* to = list_graph(target, graph_index, &target_kind);
    // The same index names different graphs in lists of different kinds, so the kinds must match.
    // If both sides were the same graph, scaling would change the source itself and compound with
    // each call.
    if (!from || !to || from == to || source_kind != target_kind) return;
    scale_graph_from(from, to, scale);
}

// Walks with an explicit stack instead of recursion and reaches `top` and everything below it,
// nested effects included. The visiting order has no effect, since each descriptor gets the same
// value.
void set_user_data_below(vyr_effect_descriptor_s* top, void* user_data) {
    vyr_vector_t<vyr_effect_descriptor_s*> stack;
    memset((void*)&stack, 0, sizeof(stack));
    stack.push_back(top);
    while (stack.size) {
        vyr_effect_descriptor_s* descriptor = stack.data[--stack.size];
        descriptor->user_data = user_data;
        for (uint32_t i = 0; i < descriptor->children.size; i++) stack.push_back(descriptor->children.data[i]);
    }
    stack.free();
}

// Builds one override for the emitter at `path` and stores it.
void set_path_override(vyr_effect_template_s* effect_template, const char* path, uint32_t kind, uint32_t graph_index,
                       vyr_template_override_s value) {
    if (!is_live_template(effect_template) || !path) return;
    vyr_template_override_s record = make_override(kind, hash_path(effect_template, path), graph_index);
    // Only the value is taken from `value`; its kind, hash and graph index are the zeros left by
    // the helpers that build it, and the real ones come from the arguments.
    record.value = value.value;
    // The path is not checked here. An override for a path the copy lacks is still stored, does
    // nothing for now, and takes effect if a rebuilt copy has a descriptor there.
    vyr__set_template_override(effect_template, &record);
}

// Builds one override for the copy's effect and stores it.
void set_effect_override(vyr_effect_template_s* effect_template, uint32_t kind, uint32_t graph_index, vyr_template_override_s value) {
    uint64_t hash = 0;
    // Without a copy there is no name to hash, so after vyr_ResetTemplate the effect setters store
    // nothing.
    if (!is_live_template(effect_template) || !effect_path_hash(effect_template, &hash)) return;
    vyr_template_override_s record = make_override(kind, hash, graph_index);
    record.value = value.value;
    vyr__set_template_override(effect_template, &record);
}

// The zeros passed for kind, path and graph are placeholders; set_path_override and
// set_effect_override read only the value. The member written must be the one
// vyr__apply_template_override reads for that kind.
vyr_template_override_s u64_value(uint64_t value) {
    vyr_template_override_s record = make_override(0, 0, 0);
    record.value.u64 = value;
    return record;
}

vyr_template_override_s u32_value(uint32_t value) {
    vyr_template_override_s record = make_override(0, 0, 0);
    record.value.u32 = value;
    return record;
}

vyr_template_override_s f32_value(float value) {
    vyr_template_override_s record = make_override(0, 0, 0);
    record.value.f32 = value;
    return record;
}

} // namespace

// ------------------------------------------------------------------------------------------------
// Creating and reading
// ------------------------------------------------------------------------------------------------

vyr_effect_template_s* vyr_CreateEffectTemplate(vyr_library_s* library, const char* path) {
    if (!vyr__has_tag(library, VYR_LIBRARY_TAG) || !path) return nullptr;
    vyr_effect_descriptor_s* source = vyr_GetLibraryDescriptor(library, path);
    if (!source) return nullptr;

    vyr_effect_template_s* effect_template = (vyr_effect_template_s*)vyrAllocate(sizeof(vyr_effect_template_s));
    if (!effect_template) return nullptr;
    memset((void*)effect_template, 0, sizeof(*effect_template));
    // The tag must be set before the reset below, which returns at once for a record without it.
    // The memory must be zeroed before that too, because the reset frees the containers and reads
    // the copy pointer.
    effect_template->tag = VYR_EFFECT_TEMPLATE_TAG;
    effect_template->library = library;
    vyr_ResetTemplate(effect_template);

    vyr_effect_descriptor_s* copy = vyr__clone_effect_for_template(source, library);
    if (!copy) {
        // The template is not in the library's list yet, so it can be freed directly without being
        // taken out of it.
        effect_template->tag = 0;
        vyr_Free(vyrGetAllocator(), effect_template);
        return nullptr;
    }
    effect_template->effect = copy;
    effect_template->source = source;
    // Registers the copy's descriptors under paths that start with its own name, which is how the
    // setters and vyr_GetEmitterFromTemplate find them.
    vyr__add_template_path(effect_template, copy, copy->name.text);
    library->effect_templates.push_back(effect_template);
    return effect_template;
}

bool vyr_EffectTemplateIsMarkedForDeletion(const vyr_effect_template_s* effect_template) {
    return is_live_template(effect_template) && (effect_template->flags & VYR_TEMPLATE_MARKED_FOR_DELETION);
}

vyr_effect_descriptor_s* vyr_GetEffectFromTemplate(vyr_effect_template_s* effect_template) {
    // The template keeps ownership of the copy. A reset frees it and a rebuild may put another in
    // its place, so fetch it again after either.
    return is_live_template(effect_template) ? effect_template->effect : nullptr;
}

// Despite the name, the type is not checked: a path made up of the copy's own name returns the
// effect itself.
vyr_effect_descriptor_s* vyr_GetEmitterFromTemplate(vyr_effect_template_s* effect_template, const char* path) {
    if (!is_live_template(effect_template) || !path) return nullptr;
    return template_descriptor(effect_template, hash_path(effect_template, path));
}

// ------------------------------------------------------------------------------------------------
// Setters
// ------------------------------------------------------------------------------------------------

void vyr_SetTemplateUserDataAll(vyr_effect_template_s* effect_template, uint64_t user_data) {
    // Stored under the effect's key and applied to the whole copy. Storing it also drops the
    // single user data overrides set earlier, while ones set afterwards are kept beside it.
    set_effect_override(effect_template, vyr_override_user_data_all, 0, u64_value(user_data));
}

void vyr_SetTemplateEffectUserData(vyr_effect_template_s* effect_template, uint64_t user_data) {
    // Uses the same kind as vyr_SetTemplateUserData, so calling that one with the effect's own
    // name replaces this override instead of adding a second.
    set_effect_override(effect_template, vyr_override_user_data, 0, u64_value(user_data));
}

void vyr_SetTemplateUserData(vyr_effect_template_s* effect_template, const char* path, uint64_t user_data) {
    // Alone among the setters, this one stores nothing for a path the template does not hold.
    if (!vyr_GetEmitterFromTemplate(effect_template, path)) return;
    set_path_override(effect_template, path, vyr_override_user_data, 0, u64_value(user_data));
}

void vyr_SetTemplateEffectUpdateCallback(vyr_effect_template_s* effect_template, vyr_effect_update_callback callback) {
    vyr_template_override_s value = make_override(0, 0, 0);
    // The callback travels as a plain pointer and is cast back when applied; a null one clears the
    // callback on the copy.
    value.value.pointer = (void*)callback;
    set_effect_override(effect_template, vyr_override_update_callback, 0, value);
}

void vyr_SetEffectTemplateWarmupTime(vyr_effect_template_s* effect_template, float warmup_time) {
    set_effect_override(effect_template, vyr_override_warmup_time, 0, f32_value(warmup_time));
}

void vyr_EnableTemplateEmitter(vyr_effect_template_s* effect_template, const char* path) {
    vyr_template_override_s value = make_override(0, 0, 0);
    // Enabling and disabling share one kind and graph index, so for a given path the later call
    // replaces the earlier one.
    value.value.byte = 1;
    set_path_override(effect_template, path, vyr_override_emitter_enabled, 0, value);
}

void vyr_DisableTemplateEmitter(vyr_effect_template_s* effect_template, const char* path) {
    set_path_override(effect_template, path, vyr_override_emitter_enabled, 0, make_override(0, 0, 0));
}

void vyr_SetTemplateSingleSpawnAmount(vyr_effect_template_s* effect_template, const char* path, uint32_t amount) {
    set_path_override(effect_template, path, vyr_override_single_spawn_amount, 0, u32_value(amount));
}

void vyr_ScaleTemplateGlobalMultiplier(vyr_effect_template_s* effect_template, uint32_t graph_index, float scale) {
    // The graph index is part of the override's key, so scales for different graphs are kept side
    // by side while a new scale for the same graph replaces the old one.
    set_effect_override(effect_template, vyr_override_global_graph_scale, graph_index, f32_value(scale));
}

void vyr_ScaleTemplateEmitterGraph(vyr_effect_template_s* effect_template, const char* path, uint32_t graph_index, float scale) {
    set_path_override(effect_template, path, vyr_override_emitter_graph_scale, graph_index, f32_value(scale));
}

void vyr_SetTemplateEmitterGPUCapacity(vyr_effect_template_s* effect_template, const char* path, uint32_t capacity) {
    set_path_override(effect_template, path, vyr_override_gpu_capacity, 0, u32_value(capacity));
}

void vyr_SetTemplateEmitterGPUKey(vyr_effect_template_s* effect_template, const char* path, uint32_t key) {
    set_path_override(effect_template, path, vyr_override_gpu_key, 0, u32_value(key));
}

// ------------------------------------------------------------------------------------------------
// Storing and applying
// ------------------------------------------------------------------------------------------------

uint64_t vyr__template_override_key(const vyr_template_override_s* override_record) {
    // The key covers what an override targets and leaves out its value, so a second override for
    // the same target replaces the first. The fields are packed by hand, 8 + 4 + 4 = 16 bytes, so
    // no padding can enter the hash.
    uint8_t bytes[16];
    memcpy(bytes, &override_record->path_hash, 8);
    memcpy(bytes + 8, &override_record->kind, 4);
    memcpy(bytes + 12, &override_record->graph_index, 4);
    vyr_hasher_s hasher;
    return vyr_Hash(&hasher, bytes, sizeof(bytes), 0);
}

void vyr__set_template_override(vyr_effect_template_s* effect_template, const vyr_template_override_s* override_record) {
    if (!is_live_template(effect_template) || !override_record || override_record->kind >= VYR_TEMPLATE_OVERRIDE_KIND_COUNT) return;
    vyr_storage_map_t<vyr_template_override_s>* overrides = &effect_template->overrides;
    // User data for the whole copy replaces every per-descriptor user data.
    if (override_record->kind == vyr_override_user_data_all) {
        for (uint32_t i = 0; i < overrides->data.size;) {
            // After a removal the index stays put, because another entry may now stand in this
            // slot. If the removal fails the index moves on, so the loop still ends.
            if (overrides->data.data[i].kind == vyr_override_user_data && overrides->Remove(vyr__template_override_key(&overrides->data.data[i]))) continue;
            i++;
        }
    }
    // Stores before applying, so the override is kept even when its descriptor is not in the copy.
    // The local copy means that applying does not depend on where the map keeps the record.
    const vyr_template_override_s stored = overrides->SetIndex(vyr__template_override_key(override_record), *override_record);
    vyr__apply_template_override(effect_template, &stored);
}

void vyr__apply_template_override(vyr_effect_template_s* effect_template, const vyr_template_override_s* override_record) {
    if (!is_live_template(effect_template) || !override_record || override_record->kind >= VYR_TEMPLATE_OVERRIDE_KIND_COUNT) return;
    vyr_effect_descriptor_s* descriptor = template_descriptor(effect_template, override_record->path_hash);
    // An override whose path is not in the current copy is skipped without an error and stays
    // stored.
    if (!descriptor) return;

    const bool emitter = is_emitter_type(descriptor);
    const bool particle_emitter = descriptor->type == vyr_type_emitter;
    switch (override_record->kind) {
    case vyr_override_user_data:
        descriptor->user_data = (void*)(uintptr_t)override_record->value.u64;
        break;
    case vyr_override_user_data_all:
        set_user_data_below(descriptor, (void*)(uintptr_t)override_record->value.u64);
        break;
    case vyr_override_update_callback:
        descriptor->update_callback = (vyr_effect_update_callback)override_record->value.pointer;
        break;
    case vyr_override_warmup_time:
        descriptor->warmup_time = override_record->value.f32;
        break;
    case vyr_override_emitter_enabled:
        // The path may lead to the copy's effect or a nested one; the enabled override leaves
        // those unchanged.
        if (!emitter) break;
        if (override_record->value.byte) descriptor->common.state_flags |= VYR_STATE_ENABLED;
        else descriptor->common.state_flags &= ~VYR_STATE_ENABLED;
        break;
    case vyr_override_single_spawn_amount: {
        vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(descriptor);
        if (shared) shared->spawn_amount = override_record->value.u32;
        break;
    }
    case vyr_override_global_graph_scale:
        // The source is passed on only after the liveness test, since apply_graph_scale reads its
        // graph list and could otherwise touch freed memory.
        apply_graph_scale(effect_template, descriptor, vyr__template_source_is_live(effect_template) ? effect_template->source : nullptr,
                          override_record->graph_index, override_record->value.f32);
        break;
    case vyr_override_emitter_graph_scale: {
        if (!emitter) break;
        vyr_effect_descriptor_s* counterpart = library_counterpart(effect_template, descriptor);
        // The lookup goes by name, so the library may now hold something of another type at that
        // path. Its graphs are not used then.
        if (counterpart && counterpart->type == descriptor->type)
            apply_graph_scale(effect_template, descriptor, counterpart, override_record->graph_index, override_record->value.f32);
        break;
    }
    case vyr_override_gpu_capacity:
        // The GPU overrides apply to particle emitters only; a ribbon emitter passes the wider
        // emitter test but is left alone here.
        if (particle_emitter) descriptor->common.gpu_particle_capacity = override_record->value.u32;
        break;
    case vyr_override_gpu_key:
        if (particle_emitter) descriptor->common.gpu_key = override_record->value.u32;
        break;
    default:
        break;
    }
}

// ------------------------------------------------------------------------------------------------
// What a library refresh needs
// ------------------------------------------------------------------------------------------------

bool vyr__template_source_is_live(const vyr_effect_template_s* effect_template) {
    // Each call may walk the library's whole tree, and every graph scale override makes at least
    // one when applied, so the cost grows with the library and the number of such overrides.
    if (!is_live_template(effect_template) || !effect_template->source) return false;
    vyr_library_s* library = effect_template->library;
    if (!vyr__has_tag(library, VYR_LIBRARY_TAG)) return false;
    // Found by pointer among the library's descriptors; the source itself is not read before. A new
    // descriptor may since have taken the freed one's address: the copy carries its source's uid,
    // which no later descriptor of the library has.
    for (uint32_t i = 0; i < library->effects.size; i++) {
        if (!subtree_holds(library->effects.data[i], effect_template->source)) continue;
        // With no copy there is no uid to compare, so finding the pointer in the tree is enough.
        return !effect_template->effect || effect_template->source->uid == effect_template->effect->uid;
    }
    return false;
}

void vyr__refill_template_descriptors(vyr_effect_template_s* effect_template) {
    if (!is_live_template(effect_template)) return;
    // The keys and the data are cleared together because the keys lead to positions in the data;
    // clearing only one would leave lookups pointing at the wrong entries.
    effect_template->descriptors.map.clear();
    effect_template->descriptors.data.clear();
    if (effect_template->effect) vyr__add_template_path(effect_template, effect_template->effect, effect_template->effect->name.text);
}

void vyr__apply_template_overrides(vyr_effect_template_s* effect_template) {
    if (!is_live_template(effect_template)) return;
    // Applying never stores, so the array stays as it is while it is walked.
    for (uint32_t i = 0; i < effect_template->overrides.data.size; i++) {
        vyr__apply_template_override(effect_template, &effect_template->overrides.data.data[i]);
    }
}

void vyr__rebuild_template_copy(vyr_effect_template_s* effect_template) {
    // When the source is gone the old copy stays as it is, with its overrides, and the rebuilt
    // flag is not set.
    if (!vyr__template_source_is_live(effect_template)) return;
    // Takes the address of the copy pointer, so the copy may be replaced. The steps depend on
    // their order: the paths are registered again from the new copy, and only then can the
    // overrides find their descriptors.
    vyr__overwrite_effect(effect_template->source, &effect_template->effect);
    vyr__refill_template_descriptors(effect_template);
    vyr__apply_template_overrides(effect_template);
    // Added to the flags already there, so a mark for deletion is not lost.
    effect_template->flags |= VYR_TEMPLATE_REBUILT;
}
