#include "shell/run_app.h"

int main() { murravine::shell::program_entry(); }
