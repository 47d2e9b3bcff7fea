// The player's message handlers as pages call them:
// window.webkit.messageHandlers.tarvish.postMessage(body) and ...print.postMessage(body). Runs
// after qwebchannel.js, in the main frame; messages posted before the channel is up wait for it.
(function() {
if (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tarvish) return;
var queue = [];
var bridge = null;
function post(handler, body) {
  if (bridge) bridge.postMessage(handler, body);
  else queue.push([handler, body]);
}
function connect() {
  if (typeof qt === 'undefined' || !qt.webChannelTransport) return false;
  new QWebChannel(qt.webChannelTransport, function(channel) {
    bridge = channel.objects.oblanto;
    var waiting = queue;
    queue = [];
    waiting.forEach(function(m) { bridge.postMessage(m[0], m[1]); });
  });
  return true;
}
window.webkit = window.webkit || {};
window.webkit.messageHandlers = {
  tarvish: {postMessage: function(body) { post('tarvish', body); }},
  print: {postMessage: function(body) { post('print', body); }}
};
if (!connect()) document.addEventListener('DOMContentLoaded', connect);
})();
