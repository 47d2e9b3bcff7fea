// The player's script namespace in every page: window.tarvish. The player asks it whether a
// touched point lies on something the page moves itself, and has it report clicks on input
// fields (for the on-screen keyboard).
(function() {
if (window.tarvish) return;
function post(body) {
  var handlers = window.webkit && window.webkit.messageHandlers;
  if (handlers && handlers.tarvish) handlers.tarvish.postMessage(body);
}
function onFieldClick() { post('textfieldClick'); }
function isField(node) {
  var name = node.nodeName ? node.nodeName.toLowerCase() : '';
  return name === 'input' || name === 'textarea';
}
function watch(field) {
  if (field.__tarvishWatched) return;
  field.__tarvishWatched = true;
  field.addEventListener('click', onFieldClick);
}
function watchAll(root) {
  if (isField(root)) watch(root);
  if (!root.querySelectorAll) return;
  var fields = root.querySelectorAll('input, textarea');
  for (var i = 0; i < fields.length; i++) watch(fields[i]);
}
// Dragged by the page itself: draggable elements, elements marked data-movable, range inputs
// and whatever takes the touch gestures for itself (touch-action none).
function movable(node) {
  for (var n = node; n && n.nodeType === 1 && n !== document.documentElement; n = n.parentElement) {
    if (n.getAttribute('draggable') === 'true' || n.hasAttribute('data-movable')) return true;
    if (n.nodeName.toLowerCase() === 'input' && n.type === 'range') return true;
    var style = window.getComputedStyle(n);
    if (style && style.touchAction === 'none') return true;
  }
  return false;
}
window.tarvish = {
  post: post,
  addClickEventToInputfields: function() { watchAll(document); },
  observer: new MutationObserver(function(mutations) {
    mutations.forEach(function(m) {
      m.addedNodes.forEach(function(n) {
        if (n.nodeType === 1) watchAll(n);
      });
    });
  }),
  movablestatus: function(x, y) {
    var node = document.elementFromPoint(x, y);
    return node ? movable(node) : false;
  }
};
})();
