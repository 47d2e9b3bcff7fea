/*
 * Builds the text of one self-running JavaScript function that fills in and submits a login form.
 * The three values are written at its head as string literals, and the fixed body after them reads
 * them as local variables. In the page, the body waits for the document, compares its origin,
 * collects the password fields with their forms, and fills and submits the first of these.
 */
#include "media/web/model/login_autofill_script.h"

#include <nlohmann/json.hpp>

namespace oblanto {
namespace {

// A JavaScript string literal of any text: JSON's escaping, ASCII only, so quotes, backslashes,
// line breaks and the separators U+2028/U+2029 all stay inside the string.
std::string literal(const std::string& text) {
  // The result carries its own quotes: a"b becomes "a\"b". Bytes that are not valid UTF-8 turn
  // into U+FFFD, where the default handler would throw.
  return nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

// Runs 100 ms after injection when the document is already parsed, otherwise on load. The account
// page named in fillIn() gets only the user name and a click on its next button. Elsewhere the
// action is resolved against the page's address, so "/login" counts as same origin, and a missing
// or empty action means the page itself. Bubbling events surround each value so that listeners on
// the page notice it. A form with an action attribute is submitted at once; one without is
// submitted after 500 ms, and only if a button was found.
constexpr const char* kBody = R"JS(
  function sameOrigin(url) {
    try { return new URL(url, location.href).origin === origin; } catch (e) { return false; }
  }
  function fire(element, name) { element.dispatchEvent(new Event(name, { bubbles: true })); }
  function enter(field, value) {
    if (!field) return;
    fire(field, 'focus'); fire(field, 'input');
    field.value = value;
    fire(field, 'input'); fire(field, 'change'); fire(field, 'blur');
  }
  function formOf(field) {
    if (field.form) return field.form;
    for (var n = field.parentElement; n; n = n.parentElement) {
      if (n.nodeName.toLowerCase() === 'form') return n;
    }
    var top = field;
    while (top.parentElement) top = top.parentElement;
    return top;
  }
  function submit(form) {
    if (!(form instanceof HTMLFormElement)) return;
    if (typeof form.requestSubmit === 'function') HTMLFormElement.prototype.requestSubmit.call(form);
    else HTMLFormElement.prototype.submit.call(form);
  }
  function fillIn() {
    if (location.origin !== origin) return;
    if (location.host === 'accounts.google.com') {
      var id = document.getElementById('identifierId');
      if (id) { id.click(); id.value = username; }
      var next = document.getElementById('identifierNext');
      if (next) next.click();
      console.log('google Login');
      return;
    }
    var fields = document.querySelectorAll("input[type='password']");
    if (fields.length === 0) {
      fields = Array.prototype.filter.call(document.getElementsByTagName('input'),
                                           function (i) { return i.type === 'password'; });
    }
    var records = [];
    Array.prototype.forEach.call(fields, function (field) {
      var form = formOf(field);
      field.removeAttribute('disabled');
      form.removeAttribute('disabled');
      var user = null, button = null;
      Array.prototype.forEach.call(form.getElementsByTagName('input'), function (input) {
        if (input === field) return;
        var type = (input.type || '').toLowerCase();
        if (type === 'text' || type === 'email') { input.removeAttribute('disabled'); user = input; }
        else if (type === 'submit' || type === 'image') { input.removeAttribute('disabled'); button = input; }
      });
      if (!button) {
        var buttons = form.getElementsByTagName('button');
        for (var i = 0; i < buttons.length; i++) {
          var t = (buttons[i].type || '').toLowerCase();
          if (t === 'submit' || t === 'button') { buttons[i].removeAttribute('disabled'); button = buttons[i]; break; }
        }
      }
      records.push({ form: form, password: field, user: user, submit: button });
    });
    if (records.length === 0) return;
    var r = records[0];
    var action = r.form.getAttribute('action');
    if (!sameOrigin(action === null || action === '' ? location.href : action)) return;
    enter(r.user, username);
    enter(r.password, password);
    fire(r.form, 'change');
    if (action !== null) submit(r.form);
    else if (r.submit) setTimeout(function () { submit(r.form); }, 500);
  }
  function run() { fillIn(); return 'autofill ready'; }
  function whenReady() {
    if (document.readyState === 'complete' || document.readyState === 'interactive') setTimeout(run, 100);
    else window.addEventListener('load', run);
    return 'autofill will be executed';
  }
  whenReady();
})();
)JS";

}  // namespace

std::string autofillScript(const std::string& username, const std::string& password, const std::string& origin) {
  // Opens the function that the last line of kBody closes, so neither part is valid script alone.
  // The variable names must match those kBody uses; being local, they do not become globals of the
  // page.
  return "(function () {\n  var username = " + literal(username) + ";\n  var password = " + literal(password) +
         ";\n  var origin = " + literal(origin) + ";" + kBody;
}

}  // namespace oblanto
