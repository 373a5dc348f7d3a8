// The timeline: the current frame (typed or scrubbed), the length shown, the frame rate, the
// shutter, and the keyframes of every animated control as ticks.
export class Timeline {
  // onFrame(frame, { draft }) while scrubbing and when let go; onTime({ fps, shutter_angle, shutter_phase }).
  constructor({ onFrame, onTime }) {
    this.scrub = document.getElementById('scrub');
    this.number = document.getElementById('frame-number');
    this.duration = document.getElementById('duration');
    this.ticks = document.getElementById('ticks');
    this.keys = [];
    this.scrub.addEventListener('input', () => { this.number.value = this.scrub.value; onFrame(this.frame(), { draft: true }); });
    this.scrub.addEventListener('change', () => onFrame(this.frame(), { draft: false }));
    this.number.addEventListener('change', () => {
      const frame = Math.max(0, Math.round(Number(this.number.value) || 0));
      if (frame > Number(this.scrub.max)) this.setLength(frame - Number(this.scrub.min) + 1);
      this.setFrame(frame);
      onFrame(frame, { draft: false });
    });
    this.duration.addEventListener('change', () => this.setLength(Math.max(1, Math.round(Number(this.duration.value) || 1))));
    for (const id of ['fps', 'shutter-angle', 'shutter-phase']) {
      document.getElementById(id).addEventListener('change', () => onTime({
        fps: document.getElementById('fps').value.trim(),
        shutter_angle: document.getElementById('shutter-angle').value.trim(),
        shutter_phase: document.getElementById('shutter-phase').value.trim(),
      }));
    }
  }

  frame() { return Number(this.scrub.value); }

  setFrame(frame) {
    this.scrub.value = String(frame);
    this.number.value = String(frame);
  }

  setLength(frames) {
    this.duration.value = String(frames);
    this.scrub.max = String(Number(this.scrub.min) + frames - 1);
    this.showKeys(this.keys);
  }

  // A sequence: its frames on disk.
  setRange(first, last) {
    this.scrub.min = String(first);
    this.number.min = String(first);
    this.scrub.max = String(last);
    this.duration.value = String(last - first + 1);
    this.setFrame(first);
    this.showKeys(this.keys);
  }

  // keys: [{ frame, name }]
  showKeys(keys) {
    this.keys = keys;
    this.ticks.replaceChildren();
    const first = Number(this.scrub.min);
    const span = Math.max(1, Number(this.scrub.max) - first);
    for (const key of keys) {
      if (key.frame < first || key.frame > first + span) continue;
      const tick = document.createElement('div');
      tick.className = 'tick';
      tick.style.left = `calc(${((key.frame - first) / span) * 100}% - 1px)`;
      tick.title = `${key.name}: frame ${key.frame}`;
      this.ticks.append(tick);
    }
  }
}
