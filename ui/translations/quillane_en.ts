<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Quillane</name>
    <message numerus="yes">
        <source>%Ln page(s)</source>
        <translation>
            <numerusform>%Ln page</numerusform>
            <numerusform>%Ln pages</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln file(s)</source>
        <translation>
            <numerusform>%Ln file</numerusform>
            <numerusform>%Ln files</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln left as it was</source>
        <translation>
            <numerusform>%Ln left as it was</numerusform>
            <numerusform>%Ln left as they were</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>the %Ln page(s) not restored</source>
        <translation>
            <numerusform>the %Ln page not restored</numerusform>
            <numerusform>the %Ln pages not restored</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln finished scratch copy could not be removed: the page is restored; delete the copy (see the details).</source>
        <translation>
            <numerusform>%Ln finished scratch copy could not be removed: the page is restored; delete the copy (see the details).</numerusform>
            <numerusform>%Ln finished scratch copies could not be removed: the pages are restored; delete the copies (see the details).</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln change(s)</source>
        <translation>
            <numerusform>%Ln change</numerusform>
            <numerusform>%Ln changes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln replacement(s)</source>
        <translation>
            <numerusform>%Ln replacement</numerusform>
            <numerusform>%Ln replacements</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln name(s) in this folder are not UTF-8 and cannot be shown here; File List &gt; Scan Directory... adds their pages.</source>
        <translation>
            <numerusform>%Ln name in this folder is not UTF-8 and cannot be shown here; File List &gt; Scan Directory... adds its pages.</numerusform>
            <numerusform>%Ln names in this folder are not UTF-8 and cannot be shown here; File List &gt; Scan Directory... adds their pages.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln entry(ies)</source>
        <translation>
            <numerusform>%Ln entry</numerusform>
            <numerusform>%Ln entries</numerusform>
        </translation>
    </message>
</context>
</TS>
