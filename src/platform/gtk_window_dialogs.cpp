// What the window asks and tells over itself: the native folder dialog, run
// under a bridge call until the user answers (a stop signal meanwhile ends
// the window once that call has returned), and notices that do not wait for
// an answer.
#include "platform/gtk_handles.h"
#include "platform/gtk_web_window.h"

namespace tarvelo::platform::gtk {

FolderChoice GtkWebWindow::choose_folder() {
  FolderChoice choice;
  if (!window) return choice;
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(options.folder_dialog_title.c_str(), GTK_WINDOW(window),
                                  GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  if (!dialog) return choice;
  folder_dialog = dialog;
  gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog));
  folder_dialog = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    Text folder(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
    if (folder.ptr) {
      choice.outcome = FolderChoice::Outcome::chosen;
      choice.folder = folder.ptr;
    }
  } else {
    choice.outcome = FolderChoice::Outcome::cancelled;
  }
  g_object_unref(dialog);
  // Once the bridge call that waited on the dialog has returned.
  if (end_after_folder_dialog && !close_source)
    close_source = g_idle_add(GtkWebWindow::on_end_idle, this);
  return choice;
}

void GtkWebWindow::show_notice(const std::string& title, const std::string& message,
                               const std::string& button_label) {
  if (!window) return;
  GtkWidget* dialog =
      gtk_message_dialog_new(GTK_WINDOW(window), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR,
                             GTK_BUTTONS_NONE, "%s", title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), button_label.c_str(), GTK_RESPONSE_CLOSE);
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  g_signal_connect_swapped(dialog, "response", G_CALLBACK(gtk_widget_destroy), dialog);
  gtk_widget_show_all(dialog);
}

}  // namespace tarvelo::platform::gtk
