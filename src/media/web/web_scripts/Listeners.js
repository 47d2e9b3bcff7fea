// The page's own controls for the player: a click on an element with a data-tarvish attribute
// posts the attribute's text ("next", "flingo#image#...", "clearFlingo#", ...) to the player.
(function() {
if (window.__tarvishListeners) return;
window.__tarvishListeners = true;
document.addEventListener('click', function(event) {
  for (var n = event.target; n && n.nodeType === 1; n = n.parentElement) {
    var message = n.getAttribute('data-tarvish');
    if (message !== null) {
      if (window.tarvish) window.tarvish.post(message);
      return;
    }
  }
}, true);
})();
