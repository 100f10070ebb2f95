<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Kivimo</name>
    <message numerus="yes">
        <source>%n app(s) got</source>
        <translation>
            <numerusform>%n app got</numerusform>
            <numerusform>%n apps got</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Everyone else behaved. %n app(s) stayed quiet all night.</source>
        <translation>
            <numerusform>Everyone else behaved. %n app stayed quiet all night.</numerusform>
            <numerusform>Everyone else behaved. %n apps stayed quiet all night.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Everyone else behaved. %n app(s) stayed quiet the whole time.</source>
        <translation>
            <numerusform>Everyone else behaved. %n app stayed quiet the whole time.</numerusform>
            <numerusform>Everyone else behaved. %n apps stayed quiet the whole time.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Busted overnight: %n</source>
        <translation>
            <numerusform>Busted overnight: %n</numerusform>
            <numerusform>Busted overnight: %n</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Busted: %n</source>
        <translation>
            <numerusform>Busted: %n</numerusform>
            <numerusform>Busted: %n</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 has some explaining to do</source>
        <translation>
            <numerusform>%1 has some explaining to do</numerusform>
            <numerusform>%1 have some explaining to do</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n more time(s)</source>
        <translation>
            <numerusform>%n more time</numerusform>
            <numerusform>%n more times</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n app(s) tapping right now</source>
        <translation>
            <numerusform>%n app tapping right now</numerusform>
            <numerusform>%n apps tapping right now</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n min and counting</source>
        <translation>
            <numerusform>%n min and counting</numerusform>
            <numerusform>%n min and counting</numerusform>
        </translation>
    </message>
</context>
</TS>
