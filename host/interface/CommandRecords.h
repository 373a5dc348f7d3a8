// Command selectors, the in-data and out-data records, and the flag words of global setup.
#pragma once

#include "Callbacks.h"
#include "HostTypes.h"

// Commands reach the effect through one function type, PF_EffectEntryFunc: a PF_Cmd selects the
// work, PF_InData brings the host's state and callbacks, and PF_OutData takes the effect's answer.
// The global, sequence and frame data pointers appear in both records, so what one command stores
// can be handed back with a later one. SPBasicSuite is only named here because PF_InData holds
// just a pointer to it; code that calls through pica_basicP needs Suites.h.
struct SPBasicSuite;

enum PF_Cmd : A_long {
  PF_Cmd_ABOUT = 0,
  PF_Cmd_GLOBAL_SETUP = 1,
  PF_Cmd_UNUSED_0 = 2,
  PF_Cmd_GLOBAL_SETDOWN = 3,
  PF_Cmd_PARAMS_SETUP = 4,
  PF_Cmd_SEQUENCE_SETUP = 5,
  PF_Cmd_SEQUENCE_RESETUP = 6,
  PF_Cmd_SEQUENCE_FLATTEN = 7,
  PF_Cmd_SEQUENCE_SETDOWN = 8,
  PF_Cmd_DO_DIALOG = 9,
  PF_Cmd_FRAME_SETUP = 10,
  PF_Cmd_RENDER = 11,
  PF_Cmd_FRAME_SETDOWN = 12,
  PF_Cmd_USER_CHANGED_PARAM = 13,
  PF_Cmd_UPDATE_PARAMS_UI = 14,
  PF_Cmd_EVENT = 15,
  PF_Cmd_GET_EXTERNAL_DEPENDENCIES = 16,
  PF_Cmd_COMPLETELY_GENERAL = 17,
  PF_Cmd_QUERY_DYNAMIC_FLAGS = 18,
  PF_Cmd_AUDIO_RENDER = 19,
  PF_Cmd_AUDIO_SETUP = 20,
  PF_Cmd_AUDIO_SETDOWN = 21,
  PF_Cmd_ARBITRARY_CALLBACK = 22,
  PF_Cmd_SMART_PRE_RENDER = 23,
  PF_Cmd_SMART_RENDER = 24,
};

// Release stages of PF_VERSION.
enum : A_long {
  PF_Stage_DEVELOP = 0,
  PF_Stage_ALPHA = 1,
  PF_Stage_BETA = 2,
  PF_Stage_RELEASE = 3,
};

// Packs build into bits 0-8, stage into 9-10, bugvers into 11-14, subvers into 15-18 and vers from
// 19 up. Nothing is masked, so each argument must fit its field: 1, 9, 0, release, 0 gives 0x80000
// | 0x48000 | 0x600 = 0xC8600, but a subvers of 16 would land on the lowest bit of vers.
constexpr A_u_long PF_VERSION(A_u_long vers, A_u_long subvers, A_u_long bugvers, A_u_long stage, A_u_long build) {
  return (vers << 19) | (subvers << 15) | (bugvers << 11) | (stage << 9) | build;
}

using PF_OutFlags = A_long;
enum : PF_OutFlags {
  PF_OutFlag_NONE = 0,
  PF_OutFlag_USE_OUTPUT_EXTENT = 1 << 6,
  PF_OutFlag_DEEP_COLOR_AWARE = 1 << 25,
  PF_OutFlag_SEND_UPDATE_PARAMS_UI = 1 << 26,
};

using PF_OutFlags2 = A_long;
// These bits belong in out_flags2. Both flag words are plain A_long, so the compiler accepts a
// flag put in the wrong one.
enum : PF_OutFlags2 {
  PF_OutFlag2_NONE = 0,
  PF_OutFlag2_SUPPORTS_SMART_RENDER = 1 << 10,
  PF_OutFlag2_FLOAT_COLOR_AWARE = 1 << 12,
  PF_OutFlag2_SUPPORTS_THREADED_RENDERING = 1 << 27,
};

struct PF_SpecVersion {
  A_short major;
  A_short minor;
};

struct PF_InData {
  PF_InteractCallbacks inter;
  PF_UtilCallbacks* utils;
  PF_ProgPtr effect_ref;
  PF_Quality quality;
  PF_SpecVersion version;  // the host's effect-API version
  A_long serial_num;
  A_long appl_id;
  A_long num_params;
  A_long reserved;
  A_long what_cpu;
  A_long what_fpu;
  A_long current_time;  // ticks of 1/time_scale second
  A_long time_step;     // length of one frame, in ticks
  A_long total_time;
  A_long local_time_step;
  // Unsigned, unlike current_time: convert before dividing, or a negative time wraps to a huge
  // value. At 30 ticks per second, tick 45 is 1.5 seconds.
  A_u_long time_scale;
  PF_Field field;
  // Half a frame is stored as 32768.
  PF_Fixed shutter_angle;  // 16.16 fraction of one frame
  A_long width;            // layer size in full-resolution pixels
  A_long height;
  PF_Rect extent_hint;
  A_long output_origin_x;
  A_long output_origin_y;
  PF_RationalScale downsample_x;
  PF_RationalScale downsample_y;
  PF_RationalScale pixel_aspect_ratio;
  A_long in_flags;
  void* global_data;
  void* sequence_data;
  void* frame_data;
  A_long start_sampL;
  A_long dur_sampL;
  A_long total_sampL;
  SPBasicSuite* pica_basicP;
  A_long pre_effect_source_origin_x;
  A_long pre_effect_source_origin_y;
  PF_Fixed shutter_phase;  // 16.16 fraction of one frame
};

inline constexpr int PF_MAX_EFFECT_MSG_LEN = 255;

struct PF_OutData {
  A_u_long my_version;
  A_char name[32];
  void* global_data;
  A_long num_params;
  void* sequence_data;
  A_long flat_sdata_size;
  void* frame_data;
  A_long width;
  A_long height;
  PF_Point origin;
  PF_OutFlags out_flags;
  A_char return_msg[PF_MAX_EFFECT_MSG_LEN + 1];
  A_long start_sampL;
  A_long dur_sampL;
  PF_OutFlags2 out_flags2;
};

// The module's one exported function.
using PF_EffectEntryFunc = PF_Err (*)(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                                      PF_LayerDef* output, void* extra);
