<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>MessagePopup</name>
    <message>
        <source>Yes</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
</context>
<context>
    <name>PlayerPanel</name>
    <message>
        <source>Vemro 不一样的音乐体验</source>
        <translation>Vemro - music, made different</translation>
    </message>
    <message>
        <source>播放</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>下一曲</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>上一曲</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>播放列表</source>
        <translation>Playlist</translation>
    </message>
    <message>
        <source>菜单</source>
        <translation>Menu</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
</context>
<context>
    <name>PlaylistPanel</name>
    <message>
        <source>歌曲列表</source>
        <translation>Songs</translation>
    </message>
    <message>
        <source>清空列表</source>
        <translation>Clear list</translation>
    </message>
    <message>
        <source>添加歌曲</source>
        <translation>Add songs</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>您当前还未添加任何歌曲</source>
        <translation>You have not added any songs yet</translation>
    </message>
    <message>
        <source>点击这里添加歌曲到列表</source>
        <translation>Click here to add songs to the list</translation>
    </message>
</context>
<context>
    <name>SettingsPanel</name>
    <message>
        <source>播放模式：</source>
        <translation>Play mode:</translation>
    </message>
    <message>
        <source>普通</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>循环</source>
        <translation>Repeat list</translation>
    </message>
    <message>
        <source>单曲循环</source>
        <translation>Repeat one</translation>
    </message>
    <message>
        <source>音效模式：</source>
        <translation>Sound effect:</translation>
    </message>
    <message>
        <source>歌词路径</source>
        <translation>Lyrics folder</translation>
    </message>
    <message>
        <source>歌曲路径</source>
        <translation>Songs folder</translation>
    </message>
    <message>
        <source>显示歌词</source>
        <translation>Show lyrics</translation>
    </message>
    <message>
        <source>开机自动运行</source>
        <translation>Start at log-in</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>返回</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>歌词来源：</source>
        <translation>Lyrics for:</translation>
    </message>
    <message>
        <source>暂停时隐藏歌词</source>
        <translation>Hide lyrics when paused</translation>
    </message>
    <message>
        <source>锁定桌面歌词</source>
        <translation>Lock desktop lyrics</translation>
    </message>
</context>
<context>
    <name>vemro</name>
    <message>
        <source>所有音乐</source>
        <translation>All music</translation>
    </message>
    <message>
        <source>Vemro 不一样的音乐体验</source>
        <translation>Vemro - music, made different</translation>
    </message>
    <message>
        <source>确定要删除当前选择的歌曲吗？</source>
        <translation>Remove the selected song from the list?</translation>
    </message>
    <message>
        <source>确定要清空当前歌曲列表？</source>
        <translation>Clear the whole song list?</translation>
    </message>
    <message>
        <source>选择歌词存放目录</source>
        <translation>Choose the folder for lyrics</translation>
    </message>
    <message>
        <source>选择歌曲缓存目录</source>
        <translation>Choose the folder for downloaded songs</translation>
    </message>
    <message>
        <source>歌词保存失败：</source>
        <translation>The lyrics could not be saved: </translation>
    </message>
    <message>
        <source>“%1”：没有这个文件或文件夹</source>
        <translation>&apos;%1&apos;: no such file or folder</translation>
    </message>
    <message>
        <source>未知选项“%1”</source>
        <translation>unknown option &apos;%1&apos;</translation>
    </message>
    <message>
        <source>已将 %1 个文件交给正在运行的播放器</source>
        <translation>handed %1 file(s) over to the running player</translation>
    </message>
    <message>
        <source>用 “vemro --help” 查看用法。</source>
        <translation>Try &apos;vemro --help&apos; for more information.</translation>
    </message>
    <message>
        <source>没有可用的歌词目录，歌词未保存</source>
        <translation>There is no lyrics folder to save the lyrics in</translation>
    </message>
    <message>
        <source>用法：vemro [选项]... [文件|网址|文件夹]...
带桌面同步歌词的音乐播放器。

第一个文件、网址或文件夹加入播放列表并播放，其余的依次加入列表；文件夹加入其中
所有可播放的文件。Vemro 已在运行时，它们交给正在运行的播放器。写在它们前面的
&quot;/l&quot; 表示全部只加入、不播放。

选项：
  -h, --help       显示本帮助并退出
  -V, --version    显示版本并退出
  -v, --verbose    在标准错误输出上说明播放器所做的事
                   （也可用 VEMRO_LOG=error|warning|info|debug）
      --           其后的参数都是文件，即使以 &quot;-&quot; 开头

文件（&lt;文档&gt; 即 XDG_DOCUMENTS_DIR，通常为 ~/Documents）：
  &lt;文档&gt;/vemro/Vemro.xml     设置
  &lt;文档&gt;/vemro/Default.pls   播放列表
  &lt;文档&gt;/vemro/lrc/          保存的歌词（可在设置中更改）
  &lt;文档&gt;/vemro/music/        播放后保存的网络歌曲（可在设置中更改）
  ~/.config/autostart/runvemro.desktop   勾选“开机自动运行”时存在

查找歌词的顺序：歌曲旁边（song.mp3 旁的 song.lrc），然后是歌词文件夹，最后在线查找。
不要在线查找歌词（不为歌词联网）：在 Vemro.xml 的 &lt;Window&gt; 中写入 &lt;ONLINELRC Value=&quot;0&quot;/&gt;。

环境变量：
  VEMRO_LANG=zh_CN|en   界面语言（否则由 LANGUAGE、LANG 决定）
  QT_QPA_PLATFORM       Qt 的平台；默认为 xcb，在 Wayland 会话中也是

控制正在运行的播放器：桌面的媒体键、playerctl，或用 “vemro 文件” 加入并播放文件。
</source>
        <translation>Usage: vemro [OPTION]... [FILE|URL|FOLDER]...
A music player with synchronized desktop lyrics.

The first FILE, URL or FOLDER is added to the playlist and played, the others are
added after it; a FOLDER adds the playable files below it. When Vemro is already
running, they are handed over to it. &quot;/l&quot; before them adds them all without
playing.

Options:
  -h, --help       show this help and exit
  -V, --version    show the version and exit
  -v, --verbose    tell on the standard error what the player does
                   (also VEMRO_LOG=error|warning|info|debug)
      --           what follows are files, even if they start with &quot;-&quot;

Files (&lt;documents&gt; is XDG_DOCUMENTS_DIR, usually ~/Documents):
  &lt;documents&gt;/vemro/Vemro.xml     the settings
  &lt;documents&gt;/vemro/Default.pls   the playlist
  &lt;documents&gt;/vemro/lrc/          lyrics Vemro saves (can be changed in the settings)
  &lt;documents&gt;/vemro/music/        network songs saved after playing (likewise)
  ~/.config/autostart/runvemro.desktop   present while &quot;start at log-in&quot; is ticked

Lyrics are looked for beside the song (song.lrc next to song.mp3), then in the
lyrics folder, then online.
No online lyrics (no network traffic for lyrics): write &lt;ONLINELRC Value=&quot;0&quot;/&gt;
into &lt;Window&gt; of Vemro.xml.

Environment:
  VEMRO_LANG=zh_CN|en   the language of the texts (else LANGUAGE, LANG decide)
  QT_QPA_PLATFORM       Qt&apos;s platform; xcb by default, also in a Wayland session

Control a running player with the desktop&apos;s media keys, playerctl, or
&quot;vemro FILE&quot; to add and play a file.
</translation>
    </message>
    <message>
        <source>默认</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>流行</source>
        <translation>Pop</translation>
    </message>
    <message>
        <source>摇滚</source>
        <translation>Rock</translation>
    </message>
    <message>
        <source>爵士</source>
        <translation>Jazz</translation>
    </message>
    <message>
        <source>古典</source>
        <translation>Classical</translation>
    </message>
    <message>
        <source>舞曲</source>
        <translation>Dance</translation>
    </message>
    <message>
        <source>重低音</source>
        <translation>Bass boost</translation>
    </message>
    <message>
        <source>人声</source>
        <translation>Vocal</translation>
    </message>
    <message>
        <source>柔和</source>
        <translation>Soft</translation>
    </message>
    <message>
        <source>电子</source>
        <translation>Electronic</translation>
    </message>
    <message>
        <source>现场</source>
        <translation>Live</translation>
    </message>
    <message>
        <source>自动（正在播放的播放器）</source>
        <translation>Automatic (the player that plays)</translation>
    </message>
</context>
<context>
    <name>vemro::TDesktopLyricsControlBar</name>
    <message>
        <source>向后0.5秒</source>
        <translation>0.5 s later</translation>
    </message>
    <message>
        <source>向前0.5秒</source>
        <translation>0.5 s earlier</translation>
    </message>
    <message>
        <source>歌词不对</source>
        <translation>Wrong lyrics</translation>
    </message>
    <message>
        <source>手动搜索歌词</source>
        <translation>Search lyrics</translation>
    </message>
    <message>
        <source>关闭歌词</source>
        <translation>Close lyrics</translation>
    </message>
    <message>
        <source>锁定歌词</source>
        <translation>Lock lyrics</translation>
    </message>
    <message>
        <source>歌词缩小</source>
        <translation>Smaller text</translation>
    </message>
    <message>
        <source>歌词放大</source>
        <translation>Larger text</translation>
    </message>
</context>
<context>
    <name>vemro::TLyricsForMenu</name>
    <message>
        <source>歌词来源</source>
        <translation>Lyrics for</translation>
    </message>
</context>
<context>
    <name>vemro::TLyricsSearchDialog</name>
    <message>
        <source>歌词搜索</source>
        <translation>Lyrics search</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>歌曲名：</source>
        <translation>Title:</translation>
    </message>
    <message>
        <source>歌手：</source>
        <translation>Singer:</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>下载歌词</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>歌词服务不可用</source>
        <translation>The lyrics service is not available</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>停止下载</source>
        <translation>Stop download</translation>
    </message>
    <message>
        <source>没有正在播放的歌曲，歌词未保存</source>
        <translation>No song is playing: the lyrics were not saved</translation>
    </message>
</context>
<context>
    <name>vemro::TMainWindow</name>
    <message>
        <source>Vemro官网</source>
        <translation>Vemro web site</translation>
    </message>
    <message>
        <source>添加音乐</source>
        <translation>Add music</translation>
    </message>
    <message>
        <source>播放/暂停</source>
        <translation>Play/Pause</translation>
    </message>
    <message>
        <source>上一首</source>
        <translation>Previous song</translation>
    </message>
    <message>
        <source>下一首</source>
        <translation>Next song</translation>
    </message>
    <message>
        <source>歌词不对</source>
        <translation>Wrong lyrics</translation>
    </message>
    <message>
        <source>这首歌没有歌词</source>
        <translation>No lyrics for this song</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>锁定桌面歌词</source>
        <translation>Lock desktop lyrics</translation>
    </message>
    <message>
        <source>翻译歌词</source>
        <translation>Translation line</translation>
    </message>
    <message>
        <source>与原文相同</source>
        <translation>Like the original</translation>
    </message>
    <message>
        <source>小一号</source>
        <translation>Smaller</translation>
    </message>
    <message>
        <source>不显示</source>
        <translation>Hidden</translation>
    </message>
    <message>
        <source>暂停时隐藏歌词</source>
        <translation>Hide lyrics when paused</translation>
    </message>
    <message>
        <source>还原桌面歌词位置</source>
        <translation>Reset desktop lyrics position</translation>
    </message>
    <message>
        <source>卡拉OK填色</source>
        <translation>Karaoke fill</translation>
    </message>
    <message>
        <source>自动（有逐字时间时逐字）</source>
        <translation>Auto (by word where the lyrics time their words)</translation>
    </message>
    <message>
        <source>逐字</source>
        <translation>By word</translation>
    </message>
    <message>
        <source>逐行</source>
        <translation>By line</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Off</translation>
    </message>
</context>
</TS>
