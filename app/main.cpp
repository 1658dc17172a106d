#include "app/lifecycle.h"

int main() { return vorlapad::run_program(); }
