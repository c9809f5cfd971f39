// A window that takes the input from every other window while the caller keeps working, such as
// a progress window over a long job: the caller hands it events (Application->ProcessMessages)
// as often as it likes, and the other windows refuse input until EndModalShow.
#pragma once

class TForm;

void BeginModalShow(TForm* form);
void EndModalShow(TForm* form);

// Makes `form` an application-modal dialog of the active window (else the main window): kept
// above it, never minimised away from it. Returns that owner, nullptr where there is none.
TForm* MakeDialogOfActiveWindow(TForm* form);
// Undoes it: an ordinary window again, and the owner (where it still shows) brought to front.
void EndDialog(TForm* form, TForm* owner);
