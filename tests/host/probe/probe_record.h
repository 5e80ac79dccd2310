// What the probe extension saw in its last calls; the probe exports one as `probe_record`.
#pragma once

#include <cstdint>

struct ProbeRecord {
    int64_t i;
    double f;
    uint8_t b;
    float v[3];
    int64_t bytes_size;
    int64_t return_slot_before;  // the int64 the engine pre-initialized
    int32_t error_before[3];
    int32_t return_type_before;
    int64_t argc;
    int ptrcalls, calls, creates, frees, references, unreferences;
    int notifications[8];
    int notification_count;
};
