"""Pages that the stand-in serves for the cases that click, navigate and follow links.

A page made here tells the stand-in what happens to it, with requests the stand-in records:

  /__loaded?page=NAME&id=ID&w=W&h=H&history=N&opener=0|1   when it has loaded: its name, an id
      drawn at random for this one load (so two reports with one id come from one document that
      stayed), the web view's inner size, the length of its history and whether it has an opener
      (a page in a window opened for it has one)
  /__clicked?page=NAME&id=ID&target=TARGET                   a click on element TARGET
  /__still?page=NAME&id=ID                                   a click on the "still here" button

Its links and buttons are big bands in a grid of two columns, so a click at a band's centre
(band_centre) hits it whatever the fonts.
"""

import html

from .poll import CaseFailure, wait_until

BAND_W, BAND_H, BAND_GAP = 600, 100, 20
COLUMNS = 2

REPORTS = ("/__loaded", "/__clicked", "/__still")

_STYLE = f"""html,body{{margin:0;height:100%;background:#f4f1ea;color:#222;font:18px sans-serif}}
.band{{position:absolute;width:{BAND_W}px;height:{BAND_H}px;box-sizing:border-box;display:flex;
align-items:center;justify-content:center;border:2px solid #778;background:#dde;color:#111;
text-decoration:none;font:18px sans-serif;margin:0;padding:0}}"""

_SCRIPT = """var page = %(page)s, id = Math.random().toString(36).slice(2);
function murravineTell(path, extra) {
  fetch(path + '?page=' + page + '&id=' + id + (extra || ''), {cache: 'no-store', keepalive: true});
}
document.addEventListener('click', function (event) {
  var band = event.target.closest('.band');
  murravineTell('/__clicked', '&target=' + (band ? band.id : ''));
}, true);
var still = document.getElementById('still');
if (still) still.addEventListener('click', function () { murravineTell('/__still'); });
window.addEventListener('load', function () {
  murravineTell('/__loaded', '&w=' + window.innerWidth + '&h=' + window.innerHeight +
                '&history=' + history.length + '&opener=' + (window.opener ? 1 : 0));
});"""


def band_position(index):
    """Top-left corner of band `index` in the page (CSS pixels)."""
    row, column = divmod(index, COLUMNS)
    return BAND_GAP + column * (BAND_W + BAND_GAP), BAND_GAP + row * (BAND_H + BAND_GAP)


def band_centre(index, view_origin):
    """The screen point at the centre of band `index`, for a view whose top-left corner is on
    the screen at `view_origin` (device pixel ratio 1)."""
    x, y = band_position(index)
    return view_origin[0] + x + BAND_W // 2, view_origin[1] + y + BAND_H // 2


def page(name, bands=()):
    """A page named `name` with bands: (element id, href or None for the "still here" button,
    target or None). The band's index is its place in `bands`."""
    parts = []
    for index, (element, href, target) in enumerate(bands):
        x, y = band_position(index)
        style = f'style="left:{x}px;top:{y}px"'
        label = html.escape(href or "still here")
        if href is None:
            parts.append(f'<button class="band" id="{element}" {style}>{label}</button>')
        else:
            target_attr = f' target="{html.escape(target)}"' if target else ""
            parts.append(f'<a class="band" id="{element}" {style} href="{html.escape(href)}"'
                         f'{target_attr}>{label}</a>')
    script = _SCRIPT % {"page": repr(name)}
    return ('<!doctype html>\n<html lang="en"><head><meta charset="utf-8">'
            f'<title>{html.escape(name)}</title><style>{_STYLE}</style></head><body>\n'
            + "\n".join(parts)
            + f'\n<p style="position:absolute;left:{BAND_GAP}px;bottom:0">Stand-in page '
            f'"{html.escape(name)}" of the end-to-end tests.</p>'
            + f"\n<script>\n{script}\n</script></body></html>\n")


def serve(standin, path, name, bands=()):
    """Serves page(name, bands) at `path` and answers the pages' reports."""
    standin.route(path, body=page(name, bands))
    for report in REPORTS:
        standin.route(report, status=204)


def loads(standin, name=None):
    """The load reports of pages (named `name`), oldest first, as dicts of single values."""
    out = []
    for record in standin.requests("/__loaded"):
        values = {k: v[0] for k, v in record["params"].items()}
        if name is None or values.get("page") == name:
            out.append(dict(values, time=record["time"]))
    return out


def reports(standin, path, name=None):
    """Reports at `path` ("/__clicked", "/__still") of pages (named `name`), oldest first."""
    out = []
    for record in standin.requests(path):
        values = {k: v[0] for k, v in record["params"].items()}
        if name is None or values.get("page") == name:
            out.append(dict(values, time=record["time"]))
    return out


def click_band(display, standin, origin, bands, element, load, timeout, alive=None):
    """Clicks the band `element` of the page whose load report is `load` and waits until that
    page reports the click: the click reached that very document, and the element it meant."""
    index = [b[0] for b in bands].index(element)
    display.click(*band_centre(index, origin))

    def clicked():
        if alive:
            alive()
        return [r for r in reports(standin, "/__clicked", load["page"])
                if r.get("id") == load["id"] and r.get("target") == element]
    try:
        wait_until(f"the page {load['page']!r} to report a click on {element!r}", clicked,
                   timeout)
    except CaseFailure as e:
        seen = [(r.get("page"), r.get("target")) for r in reports(standin, "/__clicked")]
        raise CaseFailure(f"{e}; clicks reported: {seen or 'none'}") from None
