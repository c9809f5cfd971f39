// A window that takes the input from every other window while the caller keeps working, such as
// a progress window over a long job: the caller hands it events (Application->ProcessMessages)
// as often as it likes, and the other windows refuse input until EndModalShow.
#pragma once

class TForm;

void BeginModalShow(TForm* form);
void EndModalShow(TForm* form);
