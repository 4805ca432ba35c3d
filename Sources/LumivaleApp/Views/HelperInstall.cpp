/*
 * Builds the paste-ready install command, quoting both paths through the shared shell rule, or
 * returns the fixed build-tree command when no files are given.
 */
#include "LumivaleApp/Views/HelperInstall.h"

#include "LumivaleCore/ShellWord.h"

namespace lumivale::app::HelperInstall {

std::string quote(std::string_view word) { return shellQuote(word); }

std::string installCommand(const std::optional<InstallFiles>& files) {
    if (!files) return std::string(buildTreeCommand);
    return "sudo " + quote(files->script.native()) + " " + quote(files->helper.native());
}

} // namespace lumivale::app::HelperInstall
