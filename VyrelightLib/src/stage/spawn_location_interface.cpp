// The host's operations on the user spawn locations of a running effect. Each writes the request
// records of one location index; the stage's next update applies them (user_spawn_location_apply.cpp).

#include "vyrelight.h"
#include "maths/gpu_packing.h"
#include "stage/spawn_locations.h"

namespace {

// The host's calls here turn a 64-bit handle into one index of an effect's spawn location set and
// write that index's request and request settings. Adding takes a free or new index, fills both
// records and returns the handle; the setters, pause, resume and soft expiry go through
// request_of, which refuses a stale handle before anything is written. Flags in the request tell
// the next update what changed, so calls made between two updates merge and the last value written
// wins. Removing and clearing act on the set itself. The settings below are what every added
// location starts from.
const vyr_user_spawn_location_request_settings_s kDefaultRequestSettings = {
    VYR_PACKED_IDENTITY_ROTATION, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0u};

// The set of a live effect that takes user spawn locations; null otherwise.
vyr_user_spawn_locations_s* effect_set(vyr_stage_s* stage, uint32_t effect_handle) {
    if (!stage || effect_handle == VYR_INVALID_EFFECT_HANDLE || !vyr__effect_handle_valid(stage, effect_handle)) return nullptr;
    // The validity test above has already proved the slot in range, so the low 16 bits can index
    // directly: handle 0x00020005 is slot 5, generation 2.
    const vyr_effect_state_s* state = &stage->effect_states.data[effect_handle & 0xFFFFu];
    if (!state->descriptor || !(state->descriptor->effect_flags & VYR_EFFECT_USER_SPAWN_LOCATIONS)) return nullptr;
    // Still null when the effect allows user locations but holds no set, so callers test the
    // result.
    return state->spawn_locations;
}

// The request and request settings a valid handle names; false (both untouched) otherwise.
bool request_of(vyr_stage_s* stage, uint64_t handle, vyr_user_spawn_location_request_s** request,
                vyr_user_spawn_location_request_settings_s** settings) {
    uint32_t index = 0;
    vyr_user_spawn_locations_s* set = vyr__spawn_location_set_of(stage, handle, &index);
    // The handle check covers the requests array only; this second bound covers the settings array
    // before it is indexed.
    if (!set || index >= set->request_settings.size) return false;
    *request = &set->requests.data[index];
    *settings = &set->request_settings.data[index];
    return true;
}

// Writes one request setting and marks the settings changed.
void set_setting(vyr_stage_s* stage, uint64_t handle, float vyr_user_spawn_location_request_settings_s::*field, float value) {
    vyr_user_spawn_location_request_s* request;
    vyr_user_spawn_location_request_settings_s* settings;
    if (!request_of(stage, handle, &request, &settings)) return;
    // The member pointer picks the float field, so the setters below differ only in the field they
    // name. The value is stored as given, without clamping.
    settings->*field = value;
    request->flags |= VYR_LOCATION_REQUEST_SETTINGS;
}

} // namespace

// Arguments arrive as x, y, z, w but the quaternion is built with w first; passing them straight
// through would rotate the components by one place. The identity (0, 0, 0, 1) packs to
// 0x7FFF000000000000, with w in the top 16 bits.
uint64_t vyr__pack_location_rotation(float x, float y, float z, float w) {
    return vyr__pack16bit_quaternion_for_gpu({w, x, y, z});
}

// A handle that passes the check has a set and an index inside its requests, so the result needs
// no further bound on that array. For 0x0001000200300005 the effect slot is 2, the generation 3
// and the index 5. On failure index_out is left as it was.
vyr_user_spawn_locations_s* vyr__spawn_location_set_of(vyr_stage_s* stage, uint64_t handle, uint32_t* index_out) {
    if (!stage || !vyr__spawn_location_handle_valid(stage, handle)) return nullptr;
    *index_out = (uint32_t)handle & VYR_LOCATION_INDEX_MASK;
    return stage->effect_states.data[(handle >> 32) & 0xFFFFu].spawn_locations;
}

// Takes the most recently freed index if there is one, otherwise appends a record to both arrays
// so that they stay the same length. Returns the invalid handle when the effect takes no user
// locations or the index range is used up.
uint64_t vyr_AddSpawnLocation(vyr_stage_s* stage, uint32_t effect_handle, const vyr_vec3_t* position, uint32_t flags) {
    vyr_user_spawn_locations_s* set = effect_set(stage, effect_handle);
    if (!set) return VYR_INVALID_SPAWN_LOCATION_HANDLE;

    uint32_t index;
    if (set->free_indexes.size) {
        // The free list is a stack: shrinking its size pops the last entry.
        index = set->free_indexes.data[--set->free_indexes.size];
    } else {
        // A handle holds 20 bits of index: one more would alias index 0.
        if (set->requests.size >= VYR_MAX_SPAWN_LOCATION_INDEXES) return VYR_INVALID_SPAWN_LOCATION_HANDLE;
        index = set->requests.size;
        set->requests.push_back({});
        set->request_settings.push_back({});
    }

    // Taken only after the push_back calls, because growing the array can move its records.
    vyr_user_spawn_location_request_s* request = &set->requests.data[index];
    request->position = position ? *position : vyr_vec3_t{0.0f, 0.0f, 0.0f};
    // Assigned rather than or-ed, so flags from an earlier use of the index cannot carry over. The
    // generation is left alone, since it is what tells the new handle from the old ones.
    request->flags = VYR_LOCATION_REQUEST_NEW | VYR_LOCATION_REQUEST_SETTINGS;
    if (flags & VYR_SPAWN_LOCATION_SINGLE_TICK) request->flags |= VYR_LOCATION_REQUEST_SINGLE_TICK;
    if (flags & VYR_SPAWN_LOCATION_NO_LIFETIME) request->flags |= VYR_LOCATION_REQUEST_NO_LIFETIME;
    set->request_settings.data[index] = kDefaultRequestSettings;
    set->pending.push_back(index);
    // The effect handle is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined. Generation and index are joined in 32 bits, where generation bits above the
    // twelfth fall off.
    return (uint64_t)effect_handle << 32 | (uint64_t)((request->generation << VYR_LOCATION_INDEX_BITS) | index);
}

// Sets no flag: only the position changes. After a teleport in the same interval the teleport flag
// stays set and this later position is the one the update finds.
void vyr_UpdateSpawnLocation(vyr_stage_s* stage, uint64_t handle, const vyr_vec3_t* position) {
    vyr_user_spawn_location_request_s* request;
    vyr_user_spawn_location_request_settings_s* settings;
    if (!position || !request_of(stage, handle, &request, &settings)) return;
    request->position = *position;
}

// Differs from vyr_UpdateSpawnLocation only in the flag, which marks the move as a jump for the
// update.
void vyr_TeleportSpawnLocation(vyr_stage_s* stage, uint64_t handle, const vyr_vec3_t* position) {
    vyr_user_spawn_location_request_s* request;
    vyr_user_spawn_location_request_settings_s* settings;
    if (!position || !request_of(stage, handle, &request, &settings)) return;
    request->position = *position;
    request->flags |= VYR_LOCATION_REQUEST_TELEPORT;
}

// The quaternion is packed here, so the settings hold only the 64-bit form.
void vyr_SetSpawnLocationRotation(vyr_stage_s* stage, uint64_t handle, float x, float y, float z, float w) {
    vyr_user_spawn_location_request_s* request;
    vyr_user_spawn_location_request_settings_s* settings;
    if (!request_of(stage, handle, &request, &settings)) return;
    settings->rotation = vyr__pack_location_rotation(x, y, z, w);
    request->flags |= VYR_LOCATION_REQUEST_SETTINGS;
}

// Written directly because set_setting handles float fields only.
void vyr_SetSpawnLocationUserData(vyr_stage_s* stage, uint64_t handle, uint32_t user_data) {
    vyr_user_spawn_location_request_s* request;
    vyr_user_spawn_location_request_settings_s* settings;
    if (!request_of(stage, handle, &request, &settings)) return;
    settings->user_data = user_data;
    request->flags |= VYR_LOCATION_REQUEST_SETTINGS;
}

// This and the multiplier setters below replace the stored value rather than scaling it: calls
// with 2.0 and then 3.0 leave 3.0, not 6.0.
void vyr_SetSpawnLocationLifeMultiplier(vyr_stage_s* stage, uint64_t handle, float multiplier) {
    set_setting(stage, handle, &vyr_user_spawn_location_request_settings_s::life, multiplier);
}
void vyr_SetSpawnLocationParticleWidthMultiplier(vyr_stage_s* stage, uint64_t handle, float multiplier) {
    set_setting(stage, handle, &vyr_user_spawn_location_request_settings_s::particle_width, multiplier);
}
void vyr_SetSpawnLocationParticleHeightMultiplier(vyr_stage_s* stage, uint64_t handle, float multiplier) {
    set_setting(stage, handle, &vyr_user_spawn_location_request_settings_s::particle_height, multiplier);
}
void vyr_SetSpawnLocationVelocityMultiplier(vyr_stage_s* stage, uint64_t handle, float multiplier) {
    set_setting(stage, handle, &vyr_user_spawn_location_request_settings_s::velocity, multiplier);
}
void vyr_SetSpawnLocationSpinMultiplier(vyr_stage_s* stage, uint64_t handle, float multiplier) {
    set_setting(stage, handle, &vyr_user_spawn_location_request_settings_s::spin, multiplier);
}
void vyr_SetSpawnLocationIntensityMultiplier(vyr_stage_s* stage, uint64_t handle, float multiplier) {
    set_setting(stage, handle, &vyr_user_spawn_location_request_settings_s::intensity, multiplier);
}
void vyr_SetSpawnLocationSplatterMultiplier(vyr_stage_s* stage, uint64_t handle, float multiplier) {
    set_setting(stage, handle, &vyr_user_spawn_location_request_settings_s::splatter, multiplier);
}
void vyr_SetSpawnLocationWeightMultiplier(vyr_stage_s* stage, uint64_t handle, float multiplier) {
    set_setting(stage, handle, &vyr_user_spawn_location_request_settings_s::weight, multiplier);
}
void vyr_SetSpawnLocationWidthMultiplier(vyr_stage_s* stage, uint64_t handle, float multiplier) {
    set_setting(stage, handle, &vyr_user_spawn_location_request_settings_s::width, multiplier);
}
void vyr_SetSpawnLocationHeightMultiplier(vyr_stage_s* stage, uint64_t handle, float multiplier) {
    set_setting(stage, handle, &vyr_user_spawn_location_request_settings_s::height, multiplier);
}
void vyr_SetSpawnLocationDepthMultiplier(vyr_stage_s* stage, uint64_t handle, float multiplier) {
    set_setting(stage, handle, &vyr_user_spawn_location_request_settings_s::depth, multiplier);
}
void vyr_SetSpawnLocationNoiseOffset(vyr_stage_s* stage, uint64_t handle, float offset) {
    set_setting(stage, handle, &vyr_user_spawn_location_request_settings_s::noise_offset, offset);
}

void vyr_PauseSpawnLocation(vyr_stage_s* stage, uint64_t handle) {
    vyr_user_spawn_location_request_s* request;
    vyr_user_spawn_location_request_settings_s* settings;
    if (request_of(stage, handle, &request, &settings)) request->flags |= VYR_LOCATION_REQUEST_PAUSED;
}

// Clears the pause flag alone; a location already told to expire softly stays so and still reports
// that it is not spawning.
void vyr_ResumeSpawnLocation(vyr_stage_s* stage, uint64_t handle) {
    vyr_user_spawn_location_request_s* request;
    vyr_user_spawn_location_request_settings_s* settings;
    if (request_of(stage, handle, &request, &settings)) request->flags &= ~VYR_LOCATION_REQUEST_PAUSED;
}

// Only the first call counts: with 500 ms and then 2000 ms, the second finds the flag set and the
// time stays 500.
void vyr_SoftExpireSpawnLocation(vyr_stage_s* stage, uint64_t handle, float time_ms) {
    vyr_user_spawn_location_request_s* request;
    vyr_user_spawn_location_request_settings_s* settings;
    if (!request_of(stage, handle, &request, &settings) || (request->flags & VYR_LOCATION_REQUEST_SOFT_EXPIRE)) return;
    settings->expire_time = time_ms;
    request->flags |= VYR_LOCATION_REQUEST_SOFT_EXPIRE;
}

// Works on the set at once instead of leaving a flag for the update. The release moves the
// generation on, so a second call with the same handle finds nothing.
void vyr_RemoveSpawnLocation(vyr_stage_s* stage, uint64_t handle) {
    uint32_t index = 0;
    vyr_user_spawn_locations_s* set = vyr__spawn_location_set_of(stage, handle, &index);
    if (set) vyr__release_user_spawn_location_index(set, index);
}

// Reads the request flags, so a pause shows here before any update has applied it. False also
// covers a handle that is no longer valid.
bool vyr_SpawnLocationIsSpawning(vyr_stage_s* stage, uint64_t handle) {
    vyr_user_spawn_location_request_s* request;
    vyr_user_spawn_location_request_settings_s* settings;
    if (!request_of(stage, handle, &request, &settings)) return false;
    return !(request->flags & (VYR_LOCATION_REQUEST_PAUSED | VYR_LOCATION_REQUEST_SOFT_EXPIRE));
}

// Remains true while a location is paused or counting down; only the release of its index ends it.
bool vyr_SpawnLocationIsValid(vyr_stage_s* stage, uint64_t handle) {
    return stage && vyr__spawn_location_handle_valid(stage, handle);
}

// Takes the effect's handle, not a location's, and does nothing for an effect that takes no user
// locations.
void vyr_ClearSpawnLocations(vyr_stage_s* stage, uint32_t effect_handle) {
    vyr_user_spawn_locations_s* set = effect_set(stage, effect_handle);
    if (set) vyr__clear_user_spawn_locations(set);
}
