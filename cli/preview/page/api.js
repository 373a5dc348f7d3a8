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

async function pixels(response) {
  return {
    width: Number(response.headers.get('X-Frame-Width')),
    height: Number(response.headers.get('X-Frame-Height')),
    sequence: Number(response.headers.get('X-Frame-Sequence') ?? 0),
    downsample: Number(response.headers.get('X-Frame-Downsample') ?? 1),
    source: response.headers.get('X-Frame-Source') ?? 'rendered',
    data: new Uint8ClampedArray(await response.arrayBuffer()),
  };
}

export const api = {
  session: async () => (await send('/api/session')).json(),
  state: async (state, changed) => (await send('/api/state', { state, changed })).json(),
  // null when a newer request took this one's place.
  frame: async (state, sequence, draft, exposure, view) => {
    const response = await send('/api/frame', { state, sequence, draft, exposure, view });
    return response.status === 409 ? null : pixels(response);
  },
  layer: async (frame, view) => pixels(await send(`/api/layer?frame=${frame}&width=${view.width}&height=${view.height}`)),
  save: async (state) => {
    const response = await send('/api/save', { state });
    const disposition = response.headers.get('Content-Disposition') ?? '';
    const name = /filename="([^"]+)"/.exec(disposition)?.[1] ?? 'preview.png';
    return { name, blob: await response.blob() };
  },
};
