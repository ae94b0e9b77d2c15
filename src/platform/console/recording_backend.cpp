/*
 * Sits between the game and the wrapped backend: requests such as toasts, sounds and links are
 * first noted in the public fields while recording is on, then handed to inner_ if there is one.
 * Events pile up in call order and are not cleared here, so a reader that wants only new ones
 * keeps its own position. Fields such as clipboard and screenAwake hold just the latest value.
 * AddPicture works the other way round, since it needs the result before it records.
 */
#include "platform/console/recording_backend.h"

namespace pondra {

void RecordingBackend::ShowToast(const std::string& text) {
  if (recording) toasts.push_back(text);
  if (inner_) inner_->ShowToast(text);
}

bool RecordingBackend::AddPicture(const std::string& name, const std::string& pngBytes) {
  // Without a window the picture is only checked and remembered; with one, the window decodes it.
  const bool ok = inner_ ? inner_->AddPicture(name, pngBytes) : LooksLikePng(pngBytes);
  // A refused picture leaves no entry, and a second one under the same name replaces the recorded
  // size.
  if (ok && recording) addedPictures[name] = pngBytes.size();
  return ok;
}

void RecordingBackend::Vibrate() {
  if (recording) ++vibrations;
  if (inner_) inner_->Vibrate();
}

void RecordingBackend::OpenUrl(const std::string& url) {
  if (recording) openedUrls.push_back(url);
  if (inner_) inner_->OpenUrl(url);
}

void RecordingBackend::Share(const ShareRequest& request) {
  if (recording) shares.push_back(request);
  if (inner_) inner_->Share(request);
}

void RecordingBackend::SetClipboardText(const std::string& text) {
  if (recording) clipboard = text;
  if (inner_) inner_->SetClipboardText(text);
}

void RecordingBackend::KeepScreenAwake(bool awake) {
  if (recording) screenAwake = awake;
  if (inner_) inner_->KeepScreenAwake(awake);
}

void RecordingBackend::CaptureScreenshot(const std::string& path, std::function<void(bool)> done) {
  if (recording) screenshotsRequested.push_back(path);
  if (inner_) inner_->CaptureScreenshot(path, std::move(done));
}

LocalDateTime RecordingBackend::LocalNow() { return inner_ ? inner_->LocalNow() : LocalDateTime{}; }

void RecordingBackend::Quit() {
  if (recording) quitRequested = true;
  if (inner_) inner_->Quit();
}

void RecordingBackend::PlayOneShot(int source, const std::string& clip, float volume) {
  // Leaves volumes alone: the volume of a one-shot belongs to this entry, while PlayLoop and
  // SetVolume set the value kept for the source.
  if (recording) sounds.push_back({source, clip, volume, false});
  if (inner_) inner_->PlayOneShot(source, clip, volume);
}

void RecordingBackend::PlayLoop(int source, const std::string& clip, float volume) {
  if (recording) {
    loops[source] = clip;
    volumes[source] = volume;
    sounds.push_back({source, clip, volume, true});
  }
  if (inner_) inner_->PlayLoop(source, clip, volume);
}

void RecordingBackend::SetVolume(int source, float volume) {
  if (recording) volumes[source] = volume;
  if (inner_) inner_->SetVolume(source, volume);
}

void RecordingBackend::Stop(int source) {
  // The source's entry in volumes stays, so look in loops to learn whether a loop is still
  // recorded as running.
  if (recording) loops.erase(source);
  if (inner_) inner_->Stop(source);
}

void RecordingBackend::Render(const DrawList& frame) {
  if (inner_) inner_->Render(frame);
}

void RecordingBackend::EndOfFrame() {
  if (inner_) inner_->EndOfFrame();
}

}  // namespace pondra
