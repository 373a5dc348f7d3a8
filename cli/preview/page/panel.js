// The effect's controls, built from what the effect registered with the host: nothing here knows
// the names, ranges or choices of any control. Sliders drag over the slider range; a typed number
// may go to the valid range, which the server checks.
function element(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes)) {
    if (key === 'class') node.className = value;
    else if (key in node && typeof value !== 'string') node[key] = value;
    else node.setAttribute(key, value);
  }
  node.append(...children);
  return node;
}

function stepOf(precision) { return precision > 0 ? String(10 ** -precision) : '1'; }

export class Panel {
  // onValue(index, text, { draft }) when the user changes a control; onKey(index) for its key button.
  constructor(container, controls, { onValue, onKey }) {
    this.rows = new Map();
    this.onValue = onValue;
    for (const control of controls) {
      const row = this.build(control, onKey);
      container.append(row.root);
      this.rows.set(control.index, row);
      this.setValue(control.index, control.default);
      this.setPanel(control.index, control.panel, true);
    }
  }

  build(control, onKey) {
    const emit = (draft) => this.onValue(control.index, this.valueText(control.index), { draft });
    const inputs = {};
    const body = element('div', { class: 'body' });
    switch (control.type) {
      case 'slider': {
        inputs.range = element('input', { type: 'range', min: String(control.slider_min), max: String(control.slider_max),
                                          step: stepOf(control.precision) });
        inputs.number = element('input', { type: 'number', min: String(control.valid_min), max: String(control.valid_max),
                                           step: stepOf(control.precision) });
        inputs.range.addEventListener('input', () => { inputs.number.value = inputs.range.value; emit(true); });
        inputs.range.addEventListener('change', () => emit(false));
        inputs.number.addEventListener('change', () => { inputs.range.value = inputs.number.value; emit(false); });
        body.append(inputs.range, inputs.number);
        break;
      }
      case 'angle': {
        inputs.range = element('input', { type: 'range', min: '-180', max: '180', step: '1' });
        inputs.number = element('input', { type: 'number', step: '1' });
        inputs.range.addEventListener('input', () => { inputs.number.value = inputs.range.value; emit(true); });
        inputs.range.addEventListener('change', () => emit(false));
        inputs.number.addEventListener('change', () => { inputs.range.value = inputs.number.value; emit(false); });
        body.append(inputs.range, inputs.number, '°');
        break;
      }
      case 'point': {
        inputs.x = element('input', { type: 'number', step: '0.1', 'aria-label': `${control.name} X` });
        inputs.y = element('input', { type: 'number', step: '0.1', 'aria-label': `${control.name} Y` });
        for (const input of [inputs.x, inputs.y]) input.addEventListener('change', () => emit(false));
        body.append('X', inputs.x, 'Y', inputs.y);
        break;
      }
      case 'popup': {
        inputs.select = element('select', {}, ...control.choices.map((choice) =>
          element('option', { value: choice.toLowerCase() }, choice)));
        inputs.select.addEventListener('change', () => emit(false));
        body.append(inputs.select);
        break;
      }
      case 'checkbox': {
        // The row's name is the label when the effect registered no name of its own: the label is
        // then not repeated beside the box.
        const repeated = control.label === (control.name || control.label);
        inputs.box = element('input', { type: 'checkbox', 'aria-label': control.label });
        inputs.box.addEventListener('change', () => emit(false));
        body.append(element('label', {}, inputs.box, repeated ? '' : control.label));
        break;
      }
      case 'color': {
        // The picker gives 8-bit colours; the text takes what --set takes (float channels too).
        inputs.color = element('input', { type: 'color' });
        inputs.text = element('input', { type: 'text', size: '14', 'aria-label': `${control.name} value` });
        const fromPicker = () => { inputs.text.value = inputs.color.value.toUpperCase(); };
        inputs.color.addEventListener('input', () => { fromPicker(); emit(true); });
        inputs.color.addEventListener('change', () => { fromPicker(); emit(false); });
        inputs.text.addEventListener('change', () => {
          if (/^#[0-9A-Fa-f]{6}$/.test(inputs.text.value.trim())) inputs.color.value = inputs.text.value.trim().toLowerCase();
          emit(false);
        });
        body.append(inputs.color, inputs.text);
        break;
      }
      default:
        body.append('(not adjustable here)');
    }
    const key = element('button', { class: 'key', title: 'Keyframe at the current frame', type: 'button' }, '◆');
    key.addEventListener('click', (event) => { event.preventDefault(); onKey(control.index); });
    if (!control.can_vary) key.hidden = true;
    const error = element('span', { class: 'error' });
    const summary = element('summary', {}, key, element('span', { class: 'name' }, control.name || control.label));
    const root = element('details', { class: 'control', open: true, 'data-index': String(control.index),
                                      'data-option': control.option }, summary, body, error);
    return { control, root, inputs, key, error, panel: null };
  }

  valueText(index) {
    const { control, inputs } = this.rows.get(index);
    switch (control.type) {
      case 'slider': case 'angle': return inputs.number.value;
      case 'point': return `${inputs.x.value},${inputs.y.value}`;
      case 'popup': return inputs.select.value;
      case 'checkbox': return inputs.box.checked ? 'on' : 'off';
      case 'color': return inputs.text.value.trim();
      default: return '';
    }
  }

  // Shows a value in the forms the server sends ("12.5", "960,540", "round", "on", "#FFFFFF").
  setValue(index, text) {
    const row = this.rows.get(index);
    if (!row) return;
    const { control, inputs } = row;
    switch (control.type) {
      case 'slider': case 'angle': inputs.number.value = text; inputs.range.value = text; break;
      case 'point': { const [x, y] = text.split(','); inputs.x.value = x; inputs.y.value = y; break; }
      case 'popup': inputs.select.value = text; break;
      case 'checkbox': inputs.box.checked = text === 'on'; break;
      case 'color':
        inputs.text.value = text;
        if (/^#[0-9A-Fa-f]{6}$/.test(text)) inputs.color.value = text.toLowerCase();
        break;
      default: break;
    }
  }

  // The state the effect last sent: greyed out, and a twirly it asked to close.
  setPanel(index, panel, initial = false) {
    const row = this.rows.get(index);
    if (!row || !panel) return;
    row.root.classList.toggle('disabled', panel.disabled);
    for (const input of Object.values(row.inputs)) input.disabled = panel.disabled;
    row.root.querySelectorAll('label').forEach((label) => label.classList.toggle('disabled', panel.disabled));
    if (initial || row.panel?.collapsed !== panel.collapsed) row.root.open = !panel.collapsed;
    row.panel = panel;
  }

  showError(index, message) {
    const row = this.rows.get(index);
    if (row) row.error.textContent = message;
  }

  clearErrors() {
    for (const row of this.rows.values()) row.error.textContent = '';
  }

  // Key button: blue when the control is animated, yellow when a key sits at the current frame.
  setKeys(index, keyed, here) {
    const row = this.rows.get(index);
    if (!row) return;
    row.key.classList.toggle('keyed', keyed);
    row.key.classList.toggle('here', here);
  }
}
