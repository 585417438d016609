#pragma once
// The playlist: the one list of entries, in list order, and what the list view shows of
// them. The controller changes it through the operations below; the view binds to the
// roles. Hover and selection are the view's own.

#include <QAbstractListModel>

#include <cstdint>
#include <string>
#include <vector>

namespace vemro {

// One playlist entry as the rest of the program reads it.
struct TPlaylistItem {
  std::string Caption;
  std::string Title;
  std::string Artist;
  std::string Path;
};

// "Title - Artist", or the title alone when there is no singer.
std::string CaptionOf(const std::string& Title, const std::string& Artist);

class TPlaylistModel : public QAbstractListModel {
  Q_OBJECT

public:
  enum TRole {
    NumberRole = Qt::UserRole + 1,  // "lno": 1-based number
    CaptionRole,
    TitleRole,
    ArtistRole,
    PathRole,
    MarkerRole,  // 1 on the highlighted (playing) item
    HeightRole,
  };
  static constexpr int kHeight = 25;
  static constexpr int kHighlightedHeight = 35;

  explicit TPlaylistModel(QObject* Parent = nullptr);

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QHash<int, QByteArray> roleNames() const override;

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  const TPlaylistItem& Entry(int32_t Index) const {
    return FItems.at(static_cast<size_t>(Index)).Entry;
  }
  // Names the entry at Index for as long as it is in the list.
  uint64_t IdAt(int32_t Index) const { return FItems.at(static_cast<size_t>(Index)).Id; }
  // The index of the entry Id, or -1 when it is gone.
  int32_t IndexOfId(uint64_t Id) const;
  std::vector<TPlaylistItem> Entries() const;

  void AddListEntry(const std::string& Title, const std::string& Artist, const std::string& Path);
  // Appends many entries at once (Caption is made from title and singer).
  void Append(std::vector<TPlaylistItem> Entries);
  void Remove(int32_t Index);
  void Clear();
  // Unmarks the marked item and marks the one at Index (when there is one).
  void HighlightEntry(int32_t Index);
  void SetPath(int32_t Index, const std::string& Path);

private:
  struct TItem {
    uint64_t Id = 0;
    TPlaylistItem Entry;
  };

  bool Designates(int32_t Index) const { return Index >= 0 && Index < Count(); }
  void Changed(int32_t Index, const QList<int>& Roles);

  std::vector<TItem> FItems;
  int32_t FMarked = -1;
  uint64_t FNextId = 1;
};

}  // namespace vemro
