#pragma once

#include <string>

// Opening a document or a folder for the user with the desktop's programs (Utils::OpenDocument and
// Utils::OpenFolder), telling in an error box when that cannot be done: at once for one that is not there
// ("Unable to find file:" or "Unable to find folder:" and the path), and once the opener has ended for one
// that no program could show ("Unable to open file:" or "Unable to open folder:", the path, then "No program
// could show it: " and what the opener said). The path and the opener's words are shown with their control
// characters written out, so neither can forge or reorder the box's text. GUI thread only.
namespace Gui {

void OpenDocumentOrTell(const std::string& path);
void OpenFolderOrTell(const std::string& path);

} // namespace Gui
