// SPIR-V check fuzz target: arbitrary bytes go where precompiled shaders and cache files go, and
// the answers must hold together:
// - an accepted module is whole words, starts with the magic and ends on OpFunctionEnd;
// - vesk_CreateShaderFromBinary makes a shader holding exactly the accepted bytes, and nothing
//   (no slot taken) for refused ones;
// - the check reads the bytes at any alignment.

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "support/vesk/test_device.h"

#include "resources/shaders.h"

[[noreturn]] static void fail(const char* what) {
    fprintf(stderr, "SPIR-V check fuzz: %s\n", what);
    abort();
}

static uint32_t word(const uint8_t* data, size_t index) {
    uint32_t value;
    memcpy(&value, data + index * 4, 4);
    return value;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static test_kit::test_device device{test_kit::mock()};
    bool accepted = vesk__is_spirv(data, size);
    if (accepted) {
        if (size % 4 != 0 || size < 24 || word(data, 0) != VESK_SPIRV_MAGIC) fail("accepted bytes without a header");
        if ((word(data, size / 4 - 1) & VESK_SPIRV_OPCODE_MASK) != VESK_SPIRV_OP_FUNCTION_END) fail("accepted a module cut short");
    }
    std::vector<uint8_t> shifted(size + 1);
    if (size > 0) memcpy(shifted.data() + 1, data, size);
    if (vesk__is_spirv(shifted.data() + 1, size) != accepted) fail("the answer depends on alignment");

    vesk_resource_store_t* store = &device.device->stores[vesk_device_store_shaders];
    uint32_t slots = store->slot_count;
    uint32_t count = size > UINT32_MAX ? 0 : (uint32_t)size;
    vesk_shader_handle handle = vesk_CreateShaderFromBinary(device.device, "fuzz", data, count, vesk_shader_type_fragment);
    vesk_shader_t* shader = vesk_GetShader(handle);
    if (accepted != (shader != nullptr)) fail("creation disagrees with the check");
    if (!shader) {
        if (store->slot_count != slots) fail("a refused module took a slot");
        return 0;
    }
    if (vesk_GetCompiledShaderSize(shader) != size || memcmp(vesk_GetCompiledShader(shader), data, size) != 0) {
        fail("the shader does not hold the bytes it was given");
    }
    vesk_FreeShader(handle);
    return 0;
}
