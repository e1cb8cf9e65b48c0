// The user's data folder and the copy of the shipped sample library kept in it. The build's own copy
// of the samples (beside the program) is replaced by every rebuild; the one a designer opens and
// saves into lives where no build reaches.
#pragma once

#include <string>

namespace vyr_editor {

// The editor's folder in the user's data folder: $XDG_DATA_HOME/Vyrelight when XDG_DATA_HOME is an
// absolute path, else $HOME/.local/share/Vyrelight; empty when neither variable gives one. The
// folder is not created here.
std::string UserDataFolder();

// A copy being made is named "." + the library's name + this + the copying editor's process id.
constexpr const char* kPartialCopyInfix = ".copying.";

// What PrepareUserSampleLibrary did.
enum UserSamplesResult {
    UserSamples_Copied = 0,  // the shipped samples were copied into the data folder
    UserSamples_Kept = 1,    // a copy was already there and is used as it stands
    UserSamples_Failed = 2,  // no copy could be made (no data folder, or it cannot be written)
};

// The user's copy of the sample library at `shipped` (a library folder): data_folder followed by the
// shipped folder's name. An existing copy is never written to; a missing one is copied whole into a
// temporary sibling first and then renamed into place, so a copy cut short is never taken for one;
// partial copies that killed editors left behind are removed.
// *path gets the copy's path, or `shipped` itself when the copy failed.
UserSamplesResult PrepareUserSampleLibrary(const std::string& shipped, const std::string& data_folder, std::string* path);

} // namespace vyr_editor
