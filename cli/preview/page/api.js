// The preview server's API. Every call carries the session token from the page's own address.
const token = new URLSearchParams(location.search).get('token') ?? '';

export class ApiError extends Error {
  constructor(status, body) {
    super(body.error ?? `request failed (${status})`);
    this.status = status;
    this.field = body.field ?? '';
  }
}

async function send(path, body) {
  const init = { headers: { 'X-Lumivane-Token': token } };
  if (body !== undefined) {
    init.method = 'POST';
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  const response = await fetch(path, init);
  if (!response.ok && response.status !== 409) {
    let detail = {};
    try { detail = await response.json(); } catch { /* not JSON */ }
    throw new ApiError(response.status, detail);
  }
  return response;
}

// A frame's RGBA rows from `bytes`, starting at `offset`, with what its headers say of it.
function pixels(response, bytes, offset = 0) {
  return {
    width: Number(response.headers.get('X-Frame-Width')),
    height: Number(response.headers.get('X-Frame-Height')),
    sequence: Number(response.headers.get('X-Frame-Sequence') ?? 0),
    downsample: Number(response.headers.get('X-Frame-Downsample') ?? 1),
    source: response.headers.get('X-Frame-Source') ?? 'rendered',
    data: new Uint8ClampedArray(bytes, offset),
  };
}

// The server's own time for a request, from its Server-Timing header (NaN when it gives none).
function serverMs(response) {
  return Number(/dur=([0-9.]+)/.exec(response.headers.get('Server-Timing') ?? '')?.[1] ?? NaN);
}

export const api = {
  session: async () => (await send('/api/session')).json(),
  // One request per change: the state goes to the server, and back come its summary (the command
  // line, the values at its time, the panel after the change of control `changed`) and its frame,
  // or null when a newer request took this one's place. `timing` gets the moments it went through.
  frame: async ({ page, state, changed, sequence, draft, exposure, view }, timing = {}) => {
    const response = await send('/api/frame', { page, state, changed, sequence, draft, exposure, view });
    if (response.status === 409) return null;
    timing.headers = performance.now();
    timing.server = serverMs(response);
    const bytes = await response.arrayBuffer();
    timing.body = performance.now();
    const summaryBytes = Number(response.headers.get('X-Summary-Bytes') ?? 0);
    const summary = JSON.parse(new TextDecoder().decode(new Uint8Array(bytes, 0, summaryBytes)));
    return { summary, frame: pixels(response, bytes, summaryBytes) };
  },
  layer: async (frame, view) => {
    const response = await send(`/api/layer?frame=${frame}&width=${view.width}&height=${view.height}`);
    return pixels(response, await response.arrayBuffer());
  },
  save: async (state) => {
    const response = await send('/api/save', { state });
    const disposition = response.headers.get('Content-Disposition') ?? '';
    const name = /filename="([^"]+)"/.exec(disposition)?.[1] ?? 'preview.png';
    return { name, blob: await response.blob() };
  },
};
