/*
 * Downloads a row's picture in a routine, puts it on the avatar widget, and then writes the same
 * bytes to disk if the row's Id can serve as a file name.
 */
#include "Assets/Code/LeaderBoardItem.h"

#include "engine/core/Log.h"
#include "engine/host/Engine.h"
#include "engine/io/Files.h"
#include "engine/web/WebRequest.h"

namespace Assets::Code {

namespace {
// The id names a file: nothing that could lead out of the pictures folder.
bool UsableAsFileName(const std::string& id) {
    // An id such as "a/b" or ".." is refused, while "player7" passes.
    return !id.empty() && id != "." && id != ".." && id.find_first_of("/\\") == std::string::npos &&
           id.find('\0') == std::string::npos;
}
}  // namespace

engine::Routine LeaderBoardItem::SetAvatar(std::string imageUrl) {
    if (imageUrl.empty()) co_return;
    auto request = GetEngine().Web().Get(imageUrl);
    co_await engine::WaitForJob(request);
    if (!request->Succeeded()) {
        engine::Log::Error("The picture " + imageUrl + " could not be downloaded: " + request->Error(), ToString());
        co_return;
    }
    auto bytes = std::make_shared<const engine::Bytes>(request->Body());
    Avatar->texture = bytes;
    if (!UsableAsFileName(Id)) co_return;  // shown, but not kept
    std::string folder = GetEngine().DataFolderPath() + "/Images";
    // If the folder cannot be made, no write is tried; the picture is on screen by then anyway.
    if (engine::Files::CreateDirectories(folder)) engine::Files::WriteAllBytes(folder + "/" + Id + ".jpeg", *bytes);
}

}  // namespace Assets::Code
