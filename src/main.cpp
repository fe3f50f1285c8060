#include "platform/gtk/make_backend.h"
#include "shell/run_app.h"

// The program runs on the desktop's toolkit: GTK 3 with WebKitGTK.
int main() { murravine::shell::program_entry(murravine::platform::make_gtk_backend); }
