#pragma once
// The one printer of the program: Print Setup changes it and every print uses it.

class QPrinter;

QPrinter& SharedPrinter();
