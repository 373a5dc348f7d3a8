// The effect's ten controls, declared once as data, which registration reads.
#pragma once

#include <array>

#include "host/interface/HostInterface.h"
#include "params/ParamIndex.h"

namespace lumivane {

// Shifting as unsigned keeps negative input well defined: 25 gives 1638400 and -1 gives -65536.
// Whole values outside -32768..32767 do not fit in 16.16 and lose their upper bits.
constexpr PF_Fixed FixedFromInt(int value) { return static_cast<PF_Fixed>(static_cast<std::uint32_t>(value) << 16); }

// All four bounds and the default are 16.16. The valid range may be wider than the slider's:
// Intensity accepts values up to 10000 while its slider ends at 200.
struct SliderDefinition {
  PF_Fixed valid_min = 0;
  PF_Fixed valid_max = 0;
  PF_Fixed slider_min = 0;
  PF_Fixed slider_max = 0;
  PF_Fixed dephault = 0;
  A_short precision = 0;
  PF_ValueDisplayFlags display_flags = 0;
};

// Being percentages, the defaults do not depend on the layer's size: 25 and 25 put the centre a
// quarter of the way in from the left and the top.
struct PointDefinition {
  PF_Fixed x_dephault = 0;  // percent of the layer's width
  PF_Fixed y_dephault = 0;  // percent of the layer's height
  bool restrict_bounds = false;
};

// In 16.16 like the sliders, so 90 degrees would be 5898240.
struct AngleDefinition {
  PF_Fixed dephault = 0;  // degrees
};

// Nothing checks num_choices against the separators in names, so change them together. The order
// of the names must also follow the matching enum: "Lighten" stands third because kTransferLighten
// is 3. A dephault left at 0 selects no choice.
struct PopupDefinition {
  const char* names = nullptr;  // choices separated by '|', counted from 1
  A_short num_choices = 0;
  A_short dephault = 0;
};

// The initial state and the default are separate fields; the table sets both, 1 and true, so a
// change to one needs the same change to the other.
struct CheckboxDefinition {
  const char* label = nullptr;  // the text beside the box; the parameter's name stays empty
  A_long value = 0;
  bool dephault = false;
};

struct ColorDefinition {
  PF_Pixel8 dephault{};
};

// One control. Only the definition that matches `type` is meaningful; the others stay empty.
struct ControlDefinition {
  // The initial 0 is the input layer's index, so an entry that omits its index fails the assertion
  // below the table.
  PF_ParamIndex index = 0;
  // Ids need not follow table order: Allow Brightening has index 8 but id 10, and Color has index
  // 9 but id 8. Keep existing ids when inserting or moving a control, and give a new one an unused
  // id.
  A_long id = 0;  // stable identifier, independent of the index
  PF_ParamType type = PF_Param_RESERVED;
  const char* name = "";  // the parameter's name as registered
  PF_ParamUIFlags ui_flags = 0;
  PF_ParamFlags flags = 0;
  SliderDefinition slider{};
  PointDefinition point{};
  AngleDefinition angle{};
  PopupDefinition popup{};
  CheckboxDefinition checkbox{};
  ColorDefinition color{};
};

// For controls whose changes the effect wants to be told about and which take no keyframes. The
// starting ui_flags have to agree with their defaults: Direction starts disabled because Shape
// starts as Round, and Color because Color from Source starts on.
inline constexpr PF_ParamFlags kSupervisedConstant = PF_ParamFlag_SUPERVISE | PF_ParamFlag_CANNOT_TIME_VARY;

// In index order 1 to 10.
inline constexpr std::array<ControlDefinition, 10> kControls = {{
    {.index = kParamIntensity,
     .id = 1,
     .type = PF_Param_FIX_SLIDER,
     .name = "Intensity",
     .slider = {.valid_min = 0,
                .valid_max = FixedFromInt(10000),
                .slider_min = 0,
                .slider_max = FixedFromInt(200),
                .dephault = FixedFromInt(100),
                .precision = 1}},
    {.index = kParamCenter,
     .id = 2,
     .type = PF_Param_POINT,
     .name = "Center",
     .point = {.x_dephault = FixedFromInt(25), .y_dephault = FixedFromInt(25)}},
    {.index = kParamRadius,
     .id = 3,
     .type = PF_Param_FIX_SLIDER,
     .name = "Radius",
     .slider = {.valid_min = 0,
                .valid_max = FixedFromInt(10000),
                .slider_min = 0,
                .slider_max = FixedFromInt(100),
                .dephault = FixedFromInt(40),
                .precision = 1}},
    {.index = kParamWarpSoftness,
     .id = 4,
     .type = PF_Param_FIX_SLIDER,
     .name = "Warp Softness",
     .slider = {.valid_min = 0,
                .valid_max = FixedFromInt(400),
                .slider_min = 0,
                .slider_max = FixedFromInt(100),
                .dephault = FixedFromInt(50),
                .precision = 1}},
    {.index = kParamShape,
     .id = 5,
     .type = PF_Param_POPUP,
     .name = "Shape",
     .flags = kSupervisedConstant,
     .popup = {.names = "Round|Square", .num_choices = kShapeCount, .dephault = kShapeRound}},
    {.index = kParamDirection,
     .id = 6,
     .type = PF_Param_ANGLE,
     .name = "Direction",
     .ui_flags = PF_PUI_DISABLED,
     .flags = PF_ParamFlag_START_COLLAPSED,
     .angle = {.dephault = 0}},
    {.index = kParamColorFromSource,
     .id = 7,
     .type = PF_Param_CHECKBOX,
     .name = "",
     .flags = kSupervisedConstant,
     .checkbox = {.label = "Color from Source", .value = 1, .dephault = true}},
    {.index = kParamAllowBrightening,
     .id = 10,
     .type = PF_Param_CHECKBOX,
     .name = "",
     .flags = PF_ParamFlag_START_COLLAPSED,
     .checkbox = {.label = "Allow Brightening", .value = 1, .dephault = true}},
    {.index = kParamColor,
     .id = 8,
     .type = PF_Param_COLOR,
     .name = "Color",
     .ui_flags = PF_PUI_DISABLED,
     .color = {.dephault = {255, 255, 255, 255}}},
    {.index = kParamTransferMode,
     .id = 9,
     .type = PF_Param_POPUP,
     .name = "Transfer Mode",
     .popup = {.names = "None|Add|Lighten|Screen", .num_choices = 4, .dephault = kTransferAdd}},
}};

// Runs at compile time. Position i must hold index i + 1, as index 0 is the input layer; position
// 7, for example, holds kParamAllowBrightening, 8.
static_assert(
    [] {
      for (std::size_t i = 0; i < kControls.size(); ++i) {
        if (kControls[i].index != static_cast<PF_ParamIndex>(i + 1)) return false;
      }
      // The loop alone would accept a table that lacks its last control; this compares 10 entries
      // plus the input layer with kParamCount, 11.
      return kControls.size() + 1 == static_cast<std::size_t>(kParamCount);
    }(),
    "the table lists the controls in index order");

}  // namespace lumivane
