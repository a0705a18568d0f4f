/*
 * Entry point; the whole run lies in app::program_entry, whose result is the exit code.
 */
#include "app/program_entry.h"

int main() { return app::program_entry(); }
