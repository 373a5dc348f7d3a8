// The viewer: the rendered frame over a checkerboard, the "Center" as a cross-hair handle to drag
// (in layer pixels; dragging past the edge gives off-frame positions), a wipe between the rays and
// the layer as it came in (or hold B), zoom with the wheel and pan by dragging elsewhere.
const HANDLE_RADIUS = 14;  // screen pixels within which a press takes the handle

function canvasOf(width, height) {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

function checkerboard(context) {
  const tile = canvasOf(16, 16);
  const c = tile.getContext('2d');
  c.fillStyle = '#9a9a9a';
  c.fillRect(0, 0, 16, 16);
  c.fillStyle = '#6a6a6a';
  c.fillRect(0, 0, 8, 8);
  c.fillRect(8, 8, 8, 8);
  return context.createPattern(tile, 'repeat');
}

export class Viewer {
  // onCenter(x, y, { draft }) while the handle moves and once when it is let go; onView() after
  // the zoom or the canvas's size changed.
  constructor(canvas, layerWidth, layerHeight, { onCenter, onView = () => {} }) {
    this.canvas = canvas;
    this.context = canvas.getContext('2d');
    this.layerWidth = layerWidth;
    this.layerHeight = layerHeight;
    this.onCenter = onCenter;
    this.onView = onView;
    this.frame = canvasOf(layerWidth, layerHeight);  // the last rendered frame, at its own resolution
    this.before = null;
    this.center = null;
    this.wipe = 1;
    this.showBefore = false;
    this.scale = 1;
    this.offset = { x: 0, y: 0 };
    this.pattern = checkerboard(this.context);
    this.fitted = true;
    new ResizeObserver(() => this.resize()).observe(canvas);
    this.listen();
  }

  resize() {
    const ratio = window.devicePixelRatio || 1;
    this.canvas.width = Math.max(1, Math.round(this.canvas.clientWidth * ratio));
    this.canvas.height = Math.max(1, Math.round(this.canvas.clientHeight * ratio));
    if (this.fitted) this.fit();
    this.draw();
  }

  fit() {
    this.fitted = true;
    const margin = 0.94;
    this.scale = Math.min(this.canvas.width / this.layerWidth, this.canvas.height / this.layerHeight) * margin;
    this.offset.x = (this.canvas.width - this.layerWidth * this.scale) / 2;
    this.offset.y = (this.canvas.height - this.layerHeight * this.scale) / 2;
    this.draw();
    this.onView();
  }

  actualSize() {
    const ratio = window.devicePixelRatio || 1;
    const middle = this.toLayer(this.canvas.width / 2, this.canvas.height / 2);
    this.zoomAt(ratio / this.scale, middle);
  }

  zoomAt(factor, layerPoint) {
    this.fitted = false;
    const screen = this.toScreen(layerPoint.x, layerPoint.y);
    this.scale = Math.min(64, Math.max(0.02, this.scale * factor));
    this.offset.x = screen.x - layerPoint.x * this.scale;
    this.offset.y = screen.y - layerPoint.y * this.scale;
    this.draw();
    this.onView();
  }

  // The device pixels the whole layer covers at the current zoom: a frame larger than this is
  // never seen in full, so the server sends no more than this.
  viewSize() {
    return { width: Math.max(1, Math.ceil(this.layerWidth * this.scale)),
             height: Math.max(1, Math.ceil(this.layerHeight * this.scale)) };
  }

  toScreen(x, y) { return { x: x * this.scale + this.offset.x, y: y * this.scale + this.offset.y }; }
  toLayer(x, y) { return { x: (x - this.offset.x) / this.scale, y: (y - this.offset.y) / this.scale }; }

  eventPoint(event) {
    const box = this.canvas.getBoundingClientRect();
    const ratio = this.canvas.width / box.width;
    return { x: (event.clientX - box.left) * ratio, y: (event.clientY - box.top) * ratio };
  }

  // A frame from the server: 8-bit RGBA rows, possibly at a reduced resolution.
  setFrame(frame) {
    if (this.frame.width !== frame.width || this.frame.height !== frame.height) {
      this.frame = canvasOf(frame.width, frame.height);
    }
    this.frame.getContext('2d').putImageData(new ImageData(frame.data, frame.width, frame.height), 0, 0);
    this.draw();
  }

  setBefore(frame) {
    this.before = canvasOf(frame.width, frame.height);
    this.before.getContext('2d').putImageData(new ImageData(frame.data, frame.width, frame.height), 0, 0);
    this.draw();
  }

  setCenter(x, y) {
    this.center = { x, y };
    this.draw();
  }

  // The pixels of the frame as drawn last, for checks.
  frameImageData() {
    return this.frame.getContext('2d').getImageData(0, 0, this.frame.width, this.frame.height);
  }

  draw() {
    const c = this.context;
    c.setTransform(1, 0, 0, 1, 0, 0);
    c.clearRect(0, 0, this.canvas.width, this.canvas.height);
    c.setTransform(this.scale, 0, 0, this.scale, this.offset.x, this.offset.y);
    c.fillStyle = this.pattern;
    c.fillRect(0, 0, this.layerWidth, this.layerHeight);
    c.imageSmoothingEnabled = this.scale * this.frame.width / this.layerWidth < 1;
    const split = this.showBefore ? 0 : this.wipe * this.layerWidth;
    if (split > 0) {
      c.save();
      c.beginPath();
      c.rect(0, 0, split, this.layerHeight);
      c.clip();
      c.drawImage(this.frame, 0, 0, this.layerWidth, this.layerHeight);
      c.restore();
    }
    if (split < this.layerWidth && this.before) {
      c.save();
      c.beginPath();
      c.rect(split, 0, this.layerWidth - split, this.layerHeight);
      c.clip();
      c.drawImage(this.before, 0, 0, this.layerWidth, this.layerHeight);
      c.restore();
    }
    c.setTransform(1, 0, 0, 1, 0, 0);
    if (split > 0 && split < this.layerWidth) {
      const top = this.toScreen(split, 0);
      const bottom = this.toScreen(split, this.layerHeight);
      c.strokeStyle = 'rgba(255,255,255,0.8)';
      c.lineWidth = 1;
      c.beginPath();
      c.moveTo(top.x, top.y);
      c.lineTo(bottom.x, bottom.y);
      c.stroke();
    }
    if (this.center) this.drawHandle(this.toScreen(this.center.x, this.center.y));
  }

  drawHandle(p) {
    const c = this.context;
    const ratio = window.devicePixelRatio || 1;
    const r = 9 * ratio;
    for (const [style, width] of [['rgba(0,0,0,0.7)', 3 * ratio], ['#ffd25a', 1.2 * ratio]]) {
      c.strokeStyle = style;
      c.lineWidth = width;
      c.beginPath();
      c.arc(p.x, p.y, r, 0, 2 * Math.PI);
      c.moveTo(p.x - 2 * r, p.y); c.lineTo(p.x - r / 2, p.y);
      c.moveTo(p.x + r / 2, p.y); c.lineTo(p.x + 2 * r, p.y);
      c.moveTo(p.x, p.y - 2 * r); c.lineTo(p.x, p.y - r / 2);
      c.moveTo(p.x, p.y + r / 2); c.lineTo(p.x, p.y + 2 * r);
      c.stroke();
    }
  }

  listen() {
    let gesture = null;
    const round = (v) => Math.round(v * 10) / 10;
    this.canvas.addEventListener('pointerdown', (event) => {
      const point = this.eventPoint(event);
      const ratio = window.devicePixelRatio || 1;
      const handle = this.center && this.toScreen(this.center.x, this.center.y);
      const near = handle && Math.hypot(point.x - handle.x, point.y - handle.y) <= HANDLE_RADIUS * ratio;
      gesture = near && event.button === 0 ? { kind: 'handle' }
                                           : { kind: 'pan', start: point, offset: { ...this.offset } };
      this.canvas.setPointerCapture(event.pointerId);
    });
    this.canvas.addEventListener('pointermove', (event) => {
      if (!gesture) return;
      const point = this.eventPoint(event);
      if (gesture.kind === 'handle') {
        const layer = this.toLayer(point.x, point.y);
        this.setCenter(round(layer.x), round(layer.y));
        this.onCenter(this.center.x, this.center.y, { draft: true });
      } else {
        this.fitted = false;
        this.offset.x = gesture.offset.x + point.x - gesture.start.x;
        this.offset.y = gesture.offset.y + point.y - gesture.start.y;
        this.draw();
      }
    });
    const end = (event) => {
      if (gesture?.kind === 'handle' && this.center) this.onCenter(this.center.x, this.center.y, { draft: false });
      gesture = null;
      if (this.canvas.hasPointerCapture(event.pointerId)) this.canvas.releasePointerCapture(event.pointerId);
    };
    this.canvas.addEventListener('pointerup', end);
    this.canvas.addEventListener('pointercancel', end);
    this.canvas.addEventListener('wheel', (event) => {
      event.preventDefault();
      const point = this.eventPoint(event);
      this.zoomAt(Math.exp(-event.deltaY * 0.0015), this.toLayer(point.x, point.y));
    }, { passive: false });
    window.addEventListener('keydown', (event) => {
      if ((event.key === 'b' || event.key === 'B') && !(event.target instanceof HTMLInputElement)) {
        this.showBefore = true;
        this.draw();
      }
    });
    window.addEventListener('keyup', (event) => {
      if (event.key === 'b' || event.key === 'B') {
        this.showBefore = false;
        this.draw();
      }
    });
  }
}
