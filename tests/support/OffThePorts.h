#pragma once

class TForm1;

// A window whose ports lead nowhere, for a test or a tool that has no business with the line.
void keepOffThePorts(TForm1 &form);
