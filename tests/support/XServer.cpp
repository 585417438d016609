/*
 * Starts a private Xvfb, learns its display number through a pipe, and keeps one xcb connection to
 * it for querying windows, shapes, the pointer and screen pixels. Each query sends an xcb request
 * and waits for its reply. Every reply is held by a TReply, so std::free releases it on any return
 * path. A missing reply becomes an empty or absent result, never an exception. The command helpers
 * go through /bin/sh with DISPLAY prefixed, so xdotool and other clients reach the same server.
 * The destructor closes the connection before it terminates and reaps the server.
 */
#include "XServer.h"

#include <xcb/shape.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawn takes the environment explicitly; passing environ gives Xvfb and the shell the
// test's own variables.
extern char** environ;

namespace vemro::test {
namespace {

// xcb hands each reply over as malloc'ed memory that the caller must free; this unique_ptr frees
// it with std::free.
template <class T>
using TReply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
TReply<T> Own(T* Reply) {
  return TReply<T>(Reply, &std::free);
}

// Xvfb writes the display number and a newline to the -displayfd descriptor but keeps the
// descriptor open, so reading stops at the newline instead of waiting for end of file; end of file
// or an error before any digit gives an empty string.
std::string ReadDisplayNumber(int Fd) {
  std::string Number;
  char C;
  while (read(Fd, &C, 1) == 1 && C != '\n') Number += C;
  return Number;
}

// Returns 0 when the spawn fails, a value no child process has.
pid_t SpawnShell(const std::string& Script) {
  const char* Argv[] = {"/bin/sh", "-c", Script.c_str(), nullptr};
  pid_t Pid = 0;
  if (posix_spawn(&Pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(Argv), environ) != 0)
    return 0;
  return Pid;
}

}  // namespace

TXServer::TXServer(int Width, int Height) {
  int Pipe[2];
  if (pipe(Pipe) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addclose(&Actions, Pipe[0]);
  // It tries display numbers in use before it finds a free one, and says so each time.
  posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
  // The write end goes to Xvfb by its number as text; the child inherits it because nothing marks
  // it close-on-exec.
  const std::string Fd = std::to_string(Pipe[1]);
  const std::string Screen = std::to_string(Width) + "x" + std::to_string(Height) + "x24";
  const char* Argv[] = {"Xvfb",         "-displayfd", Fd.c_str(), "-screen", "0",
                        Screen.c_str(), "-nolisten",  "tcp",      nullptr};
  const int Failed =
      posix_spawnp(&FServer, "Xvfb", &Actions, nullptr, const_cast<char**>(Argv), environ);
  posix_spawn_file_actions_destroy(&Actions);
  // With the parent's write end closed, an Xvfb that dies without writing lets the read below see
  // end of file instead of blocking forever.
  close(Pipe[1]);
  // A failed spawn and an Xvfb that exits before naming a display both leave Number empty and end
  // in the throw below.
  const std::string Number = Failed ? std::string() : ReadDisplayNumber(Pipe[0]);
  close(Pipe[0]);
  if (Number.empty()) throw std::runtime_error("Xvfb did not start");
  FDisplay = ":" + Number;
  // xcb_connect returns a connection object even on failure, so errors show only through
  // xcb_connection_has_error.
  FConnection = xcb_connect(FDisplay.c_str(), nullptr);
  if (xcb_connection_has_error(FConnection))
    throw std::runtime_error("cannot connect to " + FDisplay);
  // The root of the first screen, the only one this server was given.
  FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
}

TXServer::~TXServer() {
  if (FConnection) xcb_disconnect(FConnection);
  // FServer stays 0 unless the spawn succeeded; waitpid reaps the terminated server so it does not
  // linger as a zombie.
  if (FServer > 0) {
    kill(FServer, SIGTERM);
    waitpid(FServer, nullptr, 0);
  }
}

int TXServer::Run(const std::string& Command) const {
  const std::string Line = "DISPLAY=" + FDisplay + " " + Command;
  const int Status = std::system(Line.c_str());
  // A command killed by a signal has no exit code and gives -1.
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

// Each poll searches three levels below the root afresh; Found holds the last poll's result, so
// WaitUntil's return value is not needed.
std::optional<xcb_window_t> TXServer::FindWindow(const std::string& ClassName,
                                                 std::chrono::milliseconds Timeout) const {
  std::optional<xcb_window_t> Found;
  WaitUntil(
      [&] {
        Found = FindClass(FRoot, ClassName, 3);
        return Found.has_value();
      },
      Timeout);
  return Found;
}

std::optional<xcb_window_t> TXServer::FindClass(xcb_window_t Parent, const std::string& ClassName,
                                                int Depth) const {
  auto Tree = Own(xcb_query_tree_reply(FConnection, xcb_query_tree(FConnection, Parent), nullptr));
  if (!Tree) return std::nullopt;
  const xcb_window_t* Children = xcb_query_tree_children(Tree.get());
  const int Count = xcb_query_tree_children_length(Tree.get());
  // Every child at this level is checked before any is descended into, so a match nearer the root
  // wins; Depth 3 from the root reaches children, grandchildren and great-grandchildren.
  for (int K = 0; K < Count; ++K) {
    // The length argument counts 32-bit units, so up to 1024 bytes of WM_CLASS are read.
    auto Class = Own(xcb_get_property_reply(
        FConnection,
        xcb_get_property(FConnection, 0, Children[K], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
        nullptr));
    if (!Class) continue;
    const std::string Value(static_cast<const char*>(xcb_get_property_value(Class.get())),
                            xcb_get_property_value_length(Class.get()));
    // Instance, NUL, class, NUL.
    const size_t Split = Value.find('\0');
    // For "lyrics\0Lyrics\0" Split is 6 and the rest, "Lyrics\0", must equal ClassName plus its
    // NUL, so a class that only begins with ClassName does not match.
    if (Split != std::string::npos &&
        Value.compare(Split + 1, std::string::npos, ClassName + '\0') == 0)
      return Children[K];
  }
  // A window manager keeps the programs' windows inside frames of its own.
  for (int K = 0; K < Count && Depth > 1; ++K)
    if (const auto Inside = FindClass(Children[K], ClassName, Depth - 1)) return Inside;
  return std::nullopt;
}

bool TXServer::Viewable(xcb_window_t Window) const {
  auto Attributes = Own(xcb_get_window_attributes_reply(
      FConnection, xcb_get_window_attributes(FConnection, Window), nullptr));
  // A window that no longer exists gives no reply and counts as not viewable; VIEWABLE also needs
  // every ancestor mapped.
  return Attributes && Attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

TBox TXServer::Geometry(xcb_window_t Window) const {
  auto Size =
      Own(xcb_get_geometry_reply(FConnection, xcb_get_geometry(FConnection, Window), nullptr));
  // get_geometry's x and y are relative to the parent, so the origin is translated into root
  // coordinates; a failure on either request gives an all-zero box.
  auto At = Own(xcb_translate_coordinates_reply(
      FConnection, xcb_translate_coordinates(FConnection, Window, FRoot, 0, 0), nullptr));
  if (!Size || !At) return {};
  return {At->dst_x, At->dst_y, Size->width, Size->height};
}

std::vector<TBox> TXServer::InputShape(xcb_window_t Window) const {
  return ShapeRects(Window, XCB_SHAPE_SK_INPUT);
}

std::vector<TBox> TXServer::BoundingShape(xcb_window_t Window) const {
  return ShapeRects(Window, XCB_SHAPE_SK_BOUNDING);
}

std::vector<TBox> TXServer::ShapeRects(xcb_window_t Window, uint8_t Kind) const {
  auto Reply = Own(xcb_shape_get_rectangles_reply(
      FConnection, xcb_shape_get_rectangles(FConnection, Window, Kind), nullptr));
  std::vector<TBox> Boxes;
  if (!Reply) return Boxes;
  const xcb_rectangle_t* Rects = xcb_shape_get_rectangles_rectangles(Reply.get());
  for (int K = 0; K < xcb_shape_get_rectangles_rectangles_length(Reply.get()); ++K)
    Boxes.push_back({Rects[K].x, Rects[K].y, Rects[K].width, Rects[K].height});
  return Boxes;
}

std::vector<uint32_t> TXServer::ScreenPixels(const TBox& Area) const {
  auto Image = Own(xcb_get_image_reply(FConnection,
                                       xcb_get_image(FConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, FRoot,
                                                     Area.X, Area.Y, Area.Width, Area.Height, ~0u),
                                       nullptr));
  // For example, a 10 x 2 area needs at least 80 bytes; a short or missing image gives an empty
  // vector.
  std::vector<uint32_t> Pixels;
  // The server's 24-bit screens come as 32 bits a pixel.
  if (!Image || xcb_get_image_data_length(Image.get()) < Area.Width * Area.Height * 4)
    return Pixels;
  const auto* Data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(Image.get()));
  Pixels.reserve(size_t(Area.Width) * Area.Height);
  // The mask drops the unused top byte of each pixel, leaving 0xRRGGBB; at 32 bits a pixel, rows
  // follow each other without padding.
  for (int K = 0; K < Area.Width * Area.Height; ++K) Pixels.push_back(Data[K] & 0xFFFFFF);
  return Pixels;
}

xcb_window_t TXServer::WindowUnderPointer() const {
  auto Pointer =
      Own(xcb_query_pointer_reply(FConnection, xcb_query_pointer(FConnection, FRoot), nullptr));
  // child is the root's child that holds the pointer; over the bare root, or with no reply, the
  // result is XCB_WINDOW_NONE.
  return Pointer ? Pointer->child : xcb_window_t(XCB_WINDOW_NONE);
}

// Standard error is discarded and the exit status ignored; the call returns once the command
// closes its output, or with an empty string if popen fails.
std::string TXServer::Output(const std::string& Command) const {
  std::string Output;
  FILE* Pipe =
      popen(("LC_ALL=C.UTF-8 DISPLAY=" + FDisplay + " " + Command + " 2>/dev/null").c_str(), "r");
  if (!Pipe) return Output;
  std::array<char, 4096> Buffer;
  size_t Read = 0;
  while ((Read = fread(Buffer.data(), 1, Buffer.size(), Pipe)) > 0)
    Output.append(Buffer.data(), Read);
  pclose(Pipe);
  return Output;
}

pid_t TXServer::Start(const std::string& Command, const std::string& OutputFile) const {
  // With exec the shell replaces itself with the client, so the returned pid is the client's own.
  return SpawnShell("DISPLAY=" + FDisplay + " exec " + Command + " >'" + OutputFile + "' 2>&1");
}

std::optional<std::string> TXServer::WaitWindowNamed(const std::string& Name,
                                                     std::chrono::milliseconds Timeout) const {
  std::optional<std::string> Found;
  WaitUntil(
      [&] {
        // xdotool treats --name as a regular expression, anchored here so the whole title must
        // equal Name; Name's own metacharacters keep their meaning, and the first id printed is
        // taken.
        std::istringstream Ids(Output("xdotool search --onlyvisible --name '^" + Name + "$'"));
        std::string Id;
        if (Ids >> Id) Found = Id;
        return Found.has_value();
      },
      Timeout);
  return Found;
}

QRect TXServer::WindowGeometry(const std::string& Window) const {
  // "X=.. Y=.. WIDTH=.. HEIGHT=.." lines
  std::istringstream Lines(Output("xdotool getwindowgeometry --shell " + Window));
  int X = 0, Y = 0, W = 0, H = 0;
  // Lines without '=' and keys other than the four are ignored; a missing key leaves 0, so
  // "WIDTH=1230" alone gives QRect(0, 0, 1230, 0).
  for (std::string Line; std::getline(Lines, Line);) {
    const auto Equal = Line.find('=');
    if (Equal == std::string::npos) continue;
    const std::string Key = Line.substr(0, Equal);
    const int Value = std::atoi(Line.c_str() + Equal + 1);
    if (Key == "X") X = Value;
    if (Key == "Y") Y = Value;
    if (Key == "WIDTH") W = Value;
    if (Key == "HEIGHT") H = Value;
  }
  return QRect(X, Y, W, H);
}

bool TXServer::WaitWindowCount(const std::string& Class, size_t Count,
                               std::chrono::milliseconds Timeout) const {
  return WaitUntil(
      [&] {
        std::istringstream Ids(Output("xdotool search --onlyvisible --class '" + Class + "'"));
        size_t N = 0;
        for (std::string Id; Ids >> Id;) ++N;
        // Only an exact count ends the wait, so more windows than Count keep it polling until the
        // timeout.
        return N == Count;
      },
      Timeout);
}

void TXServer::Click(QPoint At) const {
  // Output blocks until xdotool exits, so the move and the button-1 click have been sent when
  // Click returns.
  Output("xdotool mousemove " + std::to_string(At.x()) + " " + std::to_string(At.y()) + " click 1");
}

void TXServer::MoveMouse(QPoint To) const {
  Output("xdotool mousemove " + std::to_string(To.x()) + " " + std::to_string(To.y()));
}

}  // namespace vemro::test
