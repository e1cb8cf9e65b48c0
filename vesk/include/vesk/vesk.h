// vesk: a Vulkan renderer built round a frame graph and bindless descriptors.
//
// This is the whole public interface: a caller includes this header and nothing else of the
// renderer. Every function and record below is named `vesk_` (public) or `yorp_` (the allocator,
// declared in yorp.h, which this header includes). Internal `vesk__` declarations live beside their
// sources under src/.
//
// Index of sections:
//   [SECTION] Host memory and containers
//   [SECTION] Objects, stores and handles
//   [SECTION] Backend operation table
//   [SECTION] Log, reports and validation messages
//   [SECTION] Maths
//   [SECTION] Camera
//   [SECTION] Fixed-step timer
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "vesk/yorp.h"

//-------------------------------------------------------------------------------------------------
// [SECTION] Host memory and containers
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Objects, stores and handles
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Backend operation table
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Log, reports and validation messages
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Maths
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Camera
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Fixed-step timer
//-------------------------------------------------------------------------------------------------

