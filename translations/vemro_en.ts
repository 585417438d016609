<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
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
        <source>歌词文件名为空，未保存</source>
        <translation>The lyrics have no file name; they were not saved</translation>
    </message>
    <message>
        <source>歌词保存失败：</source>
        <translation>The lyrics could not be saved: </translation>
    </message>
</context>
</TS>
