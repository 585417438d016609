<?xml version="1.0" encoding="GB2312"?>
<DefaultList>
  <PlayerList>
    <LIST Path="/m/1.mp3" Title="One" Artist="A" Url="0" Ltime="0"/>
    <LIST Path="/m/2.ogg" Title="Two &amp; 歌" Artist="B" Url="0" Ltime="1.5"/>
  </PlayerList>
</DefaultList>
