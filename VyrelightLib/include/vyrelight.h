// The particle library's public header: include this one.
#pragma once

#include "vyr/config.h"
#include "vyr/types.h"
#include "vyr/allocator.h"
#include "vyr/hash.h"
#include "vyr/random.h"
#include "vyr/containers.h"
#include "vyr/bucket_array.h"
#include "vyr/soa_buffer.h"
#include "vyr/stream.h"
#include "vyr/files.h"
#include "vyr/data_file.h"
#include "vyr/work_queue.h"
#include "vyr/context.h"
