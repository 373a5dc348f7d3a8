/*
 * Turns the table of control definitions into parameter records and hands them to the host one
 * after another. For each entry the record is cleared, named through the host's own strcpy, filled
 * from the member of the definition that its type selects, and then added. The return code of
 * add_param decides whether the walk goes on, and the parameter count is reported only after the
 * last control has been accepted.
 */
#include "params/ParamsSetup.h"

#include <cstring>

#include "params/ParamDefinitions.h"

namespace lumivane {
namespace {

// Everything but the name, which goes through the host's strcpy.
void FillDefinition(const ControlDefinition& control, PF_ParamDef& def) {
  def.param_type = control.type;
  switch (control.type) {
    case PF_Param_FIX_SLIDER:
      def.u.fd.value = control.slider.dephault;
      def.u.fd.valid_min = control.slider.valid_min;
      def.u.fd.valid_max = control.slider.valid_max;
      def.u.fd.slider_min = control.slider.slider_min;
      def.u.fd.slider_max = control.slider.slider_max;
      def.u.fd.dephault = control.slider.dephault;
      def.u.fd.precision = control.slider.precision;
      def.u.fd.display_flags = control.slider.display_flags;
      break;
    case PF_Param_POINT:
      def.u.td.x_value = control.point.x_dephault;
      def.u.td.y_value = control.point.y_dephault;
      def.u.td.x_dephault = control.point.x_dephault;
      def.u.td.y_dephault = control.point.y_dephault;
      def.u.td.restrict_bounds = control.point.restrict_bounds;
      break;
    case PF_Param_ANGLE:
      def.u.ad.value = control.angle.dephault;
      def.u.ad.dephault = control.angle.dephault;
      break;
    case PF_Param_POPUP:
      def.u.pd.value = control.popup.dephault;
      def.u.pd.num_choices = control.popup.num_choices;
      def.u.pd.dephault = control.popup.dephault;
      // Only the pointer goes into the record, so the table's text must outlive the add_param
      // call.
      def.u.pd.namesptr = control.popup.names;
      break;
    case PF_Param_CHECKBOX:
      // The one type here whose starting value has its own table entry, apart from the default.
      def.u.bd.value = control.checkbox.value;
      def.u.bd.dephault = control.checkbox.dephault;
      def.u.bd.u.nameptr = control.checkbox.label;
      break;
    case PF_Param_COLOR:
      def.u.cd.value = control.color.dephault;
      def.u.cd.dephault = control.color.dephault;
      break;
    default:
      break;
  }
  def.ui_flags = control.ui_flags;
  def.flags = control.flags;
  def.uu.id = control.id;
}

}  // namespace

PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* /*params*/[]) {
  PF_ParamDef def;
  for (const ControlDefinition& control : kControls) {
    // One record serves every control: cleared whole, union included, so nothing of the one
    // before reaches the host with the next.
    std::memset(&def, 0, sizeof def);
    in_data->utils->ansi.strcpy(def.name, control.name);
    FillDefinition(control, def);
    // Index -1 appends, so the table's order becomes the parameter index order.
    if (const PF_Err err = in_data->inter.add_param(in_data->effect_ref, -1, &def)) return err;
  }
  // One more than the controls added, because the host counts the input layer as parameter 0.
  out_data->num_params = kParamCount;
  return PF_Err_NONE;
}

}  // namespace lumivane
