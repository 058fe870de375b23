// Page turning with the arrow keys: follows the page's own prev/next links, so the story's
// order lives in the pages alone. Written for the embedded browser control (no ES6).
(function () {
  function findLink(rel) {
    var links = document.getElementsByTagName("a");
    for (var i = 0; i < links.length; i++) {
      if (links[i].getAttribute("rel") === rel) return links[i];
    }
    return null;
  }
  function onKey(event) {
    event = event || window.event;
    var code = event.keyCode;
    var link = null;
    if (code === 39 || code === 34) link = findLink("next");      // right arrow, page down
    else if (code === 37 || code === 33) link = findLink("prev"); // left arrow, page up
    if (link) window.location.href = link.href;
  }
  if (document.addEventListener) document.addEventListener("keydown", onKey, false);
  else document.attachEvent("onkeydown", onKey);
})();
