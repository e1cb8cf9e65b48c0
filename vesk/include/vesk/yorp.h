// yorp: the renderer's TLSF block allocator, with remote pools (blocks that describe memory held
// elsewhere, such as GPU memory) and linear allocators. The whole public interface of the
// allocator; vesk.h includes it.
#pragma once

#include <stddef.h>
#include <stdint.h>

