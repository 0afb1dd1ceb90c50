// The page-side bridge: a frozen global of the trusted origin's pages whose
// functions post a message with a reply, and the window's side of each call.
// A call is taken only from a page the view shows that came from the origin
// with the server's proof while the server runs; its answer may come later,
// and reaches the page only while that page is still the one shown.
#include <exception>
#include <memory>
#include <stdexcept>

#include "platform/gtk_handles.h"
#include "platform/gtk_web_window.h"

namespace tarvelo::platform::gtk {
namespace {

// Defined only when the page is of the trusted origin.
std::string bridge_script(const WebWindowOptions& options) {
  Text origin(g_strescape(options.trusted_origin.c_str(), nullptr));
  std::string functions;
  for (const std::string& op : options.bridge_operations) {
    functions += "    " + op + ": (...args) => post('" + op + "', args),\n";
  }
  return "(() => {\n"
         "  if (window.location.origin !== \"" +
         origin.str() +
         "\") return;\n"
         "  const handler = window.webkit && window.webkit.messageHandlers &&\n"
         "      window.webkit.messageHandlers." +
         std::string(kMessageHandler) +
         ";\n"
         "  if (!handler) return;\n"
         "  const post = (operation, args) => handler.postMessage({operation, arguments: args});\n"
         "  Object.defineProperty(window, '" +
         options.bridge_object +
         "', {\n"
         "    value: Object.freeze({\n" +
         functions +
         "    }),\n"
         "    writable: false, configurable: false});\n"
         "})();\n";
}

}  // namespace

void GtkWebWindow::install_page_scripts() {
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler,
                                                                         nullptr);
  g_signal_connect(content,
                   (std::string("script-message-with-reply-received::") + kMessageHandler).c_str(),
                   G_CALLBACK(GtkWebWindow::on_script_message), this);
  std::string script = bridge_script(options);
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
  if (!options.page_script.empty()) {
    Text origin(g_strescape(options.trusted_origin.c_str(), nullptr));
    const std::string driver = "if (window.location.origin === \"" + origin.str() + "\") {\n" +
                               options.page_script + "\n}\n";
    WebKitUserScript* page_script =
        webkit_user_script_new(driver.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, page_script);
    webkit_user_script_unref(page_script);
  }
}

gboolean GtkWebWindow::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                         WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<GtkWebWindow*>(data);
  // The signal does not tell which frame called; frames of other origins cannot
  // load (see on_decide_policy), and the page itself must be ours: of the
  // origin, come with the server's proof, the server still running.
  if (self->server_has_stopped()) self->show_server_stopped();
  if (!self->view || !self->page_proven || self->server_stopped ||
      !is_same_origin(webkit_web_view_get_uri(self->view), self->options.trusted_origin)) {
    webkit_script_message_reply_return_error_message(reply, "The bridge is not available here.");
    return TRUE;
  }
  std::string operation;
  std::string arguments = "[]";
  if (jsc_value_is_object(value)) {
    Ref<JSCValue> op(jsc_value_object_get_property(value, "operation"));
    if (op.ptr && jsc_value_is_string(op.ptr)) operation = Text(jsc_value_to_string(op.ptr)).str();
    Ref<JSCValue> args(jsc_value_object_get_property(value, "arguments"));
    if (args.ptr && jsc_value_is_array(args.ptr)) {
      arguments = Text(jsc_value_to_json(args.ptr, 0)).str();
    }
  }
  BridgeReply answer = self->reply_to(reply, value);
  try {
    if (!self->options.on_bridge_call) throw std::runtime_error("The bridge gave no answer.");
    self->options.on_bridge_call(operation, arguments, answer);
  } catch (const std::exception& error) {
    answer.reject(error.what());
  }
  return TRUE;
}

BridgeReply GtkWebWindow::reply_to(WebKitScriptMessageReply* message_reply, JSCValue* value) {
  struct Pending {
    Pending(WebKitScriptMessageReply* message_reply, JSCValue* value, GtkWebWindow* window)
        : reply(webkit_script_message_reply_ref(message_reply)),
          context(JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))),
          alive(window->alive),
          self(window),
          page(window->page_number) {}
    // Its end answers (when nothing did) and lets go of the reply.
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    std::weak_ptr<int> alive;
    GtkWebWindow* self;
    unsigned long page;
    bool done = false;
    ~Pending() {
      if (!done && !alive.expired())
        webkit_script_message_reply_return_error_message(reply, "The bridge gave no answer.");
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    }
    bool page_still_shown() const {
      return !alive.expired() && self->view && self->page_number == page && self->page_proven &&
             !self->server_stopped;
    }
  };
  auto pending = std::make_shared<Pending>(message_reply, value, this);
  BridgeReply reply;
  reply.answer = [pending](const std::string& answer_json) {
    if (pending->done || pending->alive.expired()) return false;
    Ref<JSCValue> result(jsc_value_new_from_json(pending->context, answer_json.c_str()));
    if (!result.ptr) throw std::runtime_error("The bridge gave no answer.");
    pending->done = true;
    const bool seen = pending->page_still_shown();
    webkit_script_message_reply_return_value(pending->reply, result.ptr);
    return seen;
  };
  reply.reject = [pending](const std::string& message) {
    if (pending->done || pending->alive.expired()) return;
    pending->done = true;
    webkit_script_message_reply_return_error_message(pending->reply, message.c_str());
  };
  return reply;
}

}  // namespace tarvelo::platform::gtk
