<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en_US">
<context>
    <name>FormatProgram</name>
    <message>
        <source>Formats the ROMFS volume of the cartridge behind a flashkeep-proxy at HOST:PORT: everything
on the volume is lost. HOST is an IPv4 address, an IPv6 address in brackets ([::1]:6464) or
a host name.
</source>
        <translation>Formatiert das ROMFS-Laufwerk des Moduls hinter einem flashkeep-proxy unter HOST:PORT: Alles auf
dem Laufwerk geht verloren. HOST ist eine IPv4-Adresse, eine IPv6-Adresse in eckigen Klammern
([::1]:6464) oder ein Rechnername.
</translation>
    </message>
    <message>
        <source>Show this text.</source>
        <translation>Diesen Text anzeigen.</translation>
    </message>
    <message>
        <source>Show the program&apos;s version.</source>
        <translation>Die Version des Programms anzeigen.</translation>
    </message>
    <message>
        <source>give the proxy&apos;s address</source>
        <translation>geben Sie die Adresse des Proxys an</translation>
    </message>
    <message>
        <source>give exactly one address</source>
        <translation>geben Sie genau eine Adresse an</translation>
    </message>
    <message>
        <source>invalid address %1: %2</source>
        <translation>ungültige Adresse %1: %2</translation>
    </message>
    <message>
        <source>the volume at %1 is formatted</source>
        <translation>das Laufwerk unter %1 ist formatiert</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Mount as Folder…</source>
        <translation>Als Ordner einhängen…</translation>
    </message>
    <message>
        <source>F2</source>
        <translation>F2</translation>
    </message>
    <message>
        <source>Delete canceled</source>
        <translation>Löschen abgebrochen</translation>
    </message>
    <message>
        <source>Uploaded 1 file, %1, in %2</source>
        <translation>1 Datei hochgeladen, %1, in %2</translation>
    </message>
    <message>
        <source>Downloaded 1 file, %1, in %2</source>
        <translation>1 Datei heruntergeladen, %1, in %2</translation>
    </message>
    <message>
        <source>Upload Folder…</source>
        <translation>Ordner hochladen…</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Select a folder to upload</source>
        <translation>Ordner zum Hochladen auswählen</translation>
    </message>
    <message>
        <source>The cartridge was told to restart.</source>
        <translation>Das Modul wurde zum Neustart aufgefordert.</translation>
    </message>
    <message>
        <source>The cartridge was told to restart into its bootloader.</source>
        <translation>Das Modul wurde aufgefordert, in seinen Bootloader neu zu starten.</translation>
    </message>
    <message>
        <source>Deleting</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>%1 belongs to the volume itself. Rename it anyway?</source>
        <translation>%1 gehört zum Volume selbst. Trotzdem umbenennen?</translation>
    </message>
    <message>
        <source>Check Volume</source>
        <translation>Datenträger prüfen</translation>
    </message>
    <message>
        <source>No problems found.</source>
        <translation>Keine Probleme gefunden.</translation>
    </message>
    <message>
        <source>Repair</source>
        <translation>Reparieren</translation>
    </message>
    <message>
        <source>The volume was repaired.</source>
        <translation>Der Datenträger wurde repariert.</translation>
    </message>
    <message>
        <source>Unfinished Change</source>
        <translation>Unvollendete Änderung</translation>
    </message>
    <message>
        <source>%1

Discard the record?</source>
        <translation>%1

Den Eintrag verwerfen?</translation>
    </message>
    <message>
        <source>Flashkeep</source>
        <translation>Flashkeep</translation>
    </message>
    <message>
        <source>Path:</source>
        <translation>Pfad:</translation>
    </message>
    <message>
        <source>/</source>
        <translation>/</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>Nach oben</translation>
    </message>
    <message>
        <source>Main Toolbar</source>
        <translation>Hauptwerkzeugleiste</translation>
    </message>
    <message>
        <source>Connect USB</source>
        <translation>Über USB verbinden</translation>
    </message>
    <message>
        <source>Connect Remote</source>
        <translation>Über Netzwerk verbinden</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Trennen</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>F5</source>
        <translation>F5</translation>
    </message>
    <message>
        <source>Upload</source>
        <translation>Hochladen</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Herunterladen</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Del</source>
        <translation>Del</translation>
    </message>
    <message>
        <source>New Folder</source>
        <translation>Neuer Ordner</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Umbenennen</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Formatieren</translation>
    </message>
    <message>
        <source>How to Use</source>
        <translation>Anleitung</translation>
    </message>
    <message>
        <source>Reboot</source>
        <translation>Neu starten</translation>
    </message>
    <message>
        <source>Bootloader</source>
        <translation>Bootloader</translation>
    </message>
    <message>
        <source>Icon View</source>
        <translation>Symbolansicht</translation>
    </message>
    <message>
        <source>List View</source>
        <translation>Listenansicht</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über Flashkeep</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <translation>Ctrl+Q</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>E&amp;xtras</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>Please connect to a device first.</source>
        <translation>Bitte zuerst mit einem Gerät verbinden.</translation>
    </message>
    <message>
        <source>Remote Address</source>
        <translation>Netzwerkadresse</translation>
    </message>
    <message>
        <source>Enter host and port (host:port):</source>
        <translation>Host und Port eingeben (Host:Port):</translation>
    </message>
    <message>
        <source>Address must be in host:port format.</source>
        <translation>Die Adresse muss die Form Host:Port haben.</translation>
    </message>
    <message>
        <source>Invalid host or port.</source>
        <translation>Ungültiger Host oder Port.</translation>
    </message>
    <message>
        <source>Invalid IP address.</source>
        <translation>Ungültige IP-Adresse.</translation>
    </message>
    <message>
        <source>Switch to bootloader mode?</source>
        <translation>In den Bootloader-Modus wechseln?</translation>
    </message>
    <message>
        <source>This will erase the entire cartridge. Continue?</source>
        <translation>Dadurch wird das gesamte Modul gelöscht. Fortfahren?</translation>
    </message>
    <message>
        <source>Folder name:</source>
        <translation>Ordnername:</translation>
    </message>
    <message>
        <source>Select a single entry to rename</source>
        <translation>Zum Umbenennen genau einen Eintrag auswählen</translation>
    </message>
    <message>
        <source>New name:</source>
        <translation>Neuer Name:</translation>
    </message>
    <message>
        <source>&lt;center&gt;&lt;b&gt;Flashkeep&lt;/b&gt;&lt;/center&gt;&lt;br/&gt;&lt;center&gt;Version %1&lt;/center&gt;&lt;br/&gt;&lt;center&gt;&lt;a href=&quot;%2&quot;&gt;%2&lt;/a&gt;&lt;/center&gt;</source>
        <translation>&lt;center&gt;&lt;b&gt;Flashkeep&lt;/b&gt;&lt;/center&gt;&lt;br/&gt;&lt;center&gt;Version %1&lt;/center&gt;&lt;br/&gt;&lt;center&gt;&lt;a href=&quot;%2&quot;&gt;%2&lt;/a&gt;&lt;/center&gt;</translation>
    </message>
    <message>
        <source>Licensed under the GNU General Public License, version 3 or later.</source>
        <translation>Lizenziert unter der GNU General Public License, Version 3 oder neuer.</translation>
    </message>
    <message>
        <source>About Flashkeep</source>
        <translation>Über Flashkeep</translation>
    </message>
    <message>
        <source>&lt;b&gt;Flashkeep&lt;/b&gt; lets you manage the files stored on your Zephrin.&lt;br/&gt;&lt;br/&gt;&lt;b&gt;Main features:&lt;/b&gt;&lt;ul&gt;&lt;li&gt;Browse the cartridge contents as a list or icon grid&lt;/li&gt;&lt;li&gt;Upload files to the cart and download them back to your computer&lt;/li&gt;&lt;li&gt;Delete, rename, create folders, and format the ROMFS volume&lt;/li&gt;&lt;li&gt;Drag &amp; drop files between the app and your file manager&lt;/li&gt;&lt;/ul&gt;Use the File/Tools menus or the item context menu to perform actions.</source>
        <translation>Mit &lt;b&gt;Flashkeep&lt;/b&gt; verwalten Sie die Dateien auf Ihrem Zephrin.&lt;br/&gt;&lt;br/&gt;&lt;b&gt;Die wichtigsten Funktionen:&lt;/b&gt;&lt;ul&gt;&lt;li&gt;Den Inhalt des Moduls als Liste oder Symbolraster durchsuchen&lt;/li&gt;&lt;li&gt;Dateien auf das Modul hochladen und wieder auf den Computer herunterladen&lt;/li&gt;&lt;li&gt;Löschen, umbenennen, Ordner anlegen und das ROMFS-Laufwerk formatieren&lt;/li&gt;&lt;li&gt;Dateien per Drag &amp; Drop zwischen der Anwendung und Ihrem Dateimanager austauschen&lt;/li&gt;&lt;/ul&gt;Die Befehle finden Sie in den Menüs Datei und Extras sowie im Kontextmenü der Einträge.</translation>
    </message>
    <message>
        <source> | %1/%2</source>
        <translation> | %1/%2</translation>
    </message>
    <message>
        <source> | Total %1</source>
        <translation> | Gesamt %1</translation>
    </message>
    <message>
        <source> | ETA %1</source>
        <translation> | Restzeit %1</translation>
    </message>
    <message>
        <source>--:--</source>
        <translation>--:--</translation>
    </message>
    <message>
        <source>Uploading</source>
        <translation>Wird hochgeladen</translation>
    </message>
    <message>
        <source>Path does not exist: %1</source>
        <translation>Pfad existiert nicht: %1</translation>
    </message>
    <message>
        <source>Upload canceled</source>
        <translation>Hochladen abgebrochen</translation>
    </message>
    <message>
        <source>Fix ROM byte order?</source>
        <translation>ROM-Bytereihenfolge korrigieren?</translation>
    </message>
    <message>
        <source>File %1 appears to be a ROM. Convert to Z64 before uploading?</source>
        <translation>Die Datei %1 scheint ein ROM zu sein. Vor dem Hochladen in Z64 umwandeln?</translation>
    </message>
    <message>
        <source>Fix ROM</source>
        <translation>ROM korrigieren</translation>
    </message>
    <message>
        <source>Leave As-Is</source>
        <translation>Unverändert lassen</translation>
    </message>
    <message>
        <source>Don&apos;t ask again</source>
        <translation>Nicht mehr fragen</translation>
    </message>
    <message>
        <source>Select at least one file</source>
        <translation>Mindestens eine Datei auswählen</translation>
    </message>
    <message>
        <source>Select destination</source>
        <translation>Ziel auswählen</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Wird heruntergeladen</translation>
    </message>
    <message>
        <source>Cannot create directory %1</source>
        <translation>Ordner %1 kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>Download canceled</source>
        <translation>Herunterladen abgebrochen</translation>
    </message>
    <message>
        <source>Cannot remove existing file %1</source>
        <translation>Vorhandene Datei %1 kann nicht entfernt werden</translation>
    </message>
    <message>
        <source>Overwrite File?</source>
        <translation>Datei überschreiben?</translation>
    </message>
    <message>
        <source>File %1 already exists. Overwrite it?</source>
        <translation>Die Datei %1 existiert bereits. Überschreiben?</translation>
    </message>
    <message>
        <source>Unsafe name on the cartridge: %1</source>
        <translation>Unsicherer Name auf dem Modul: %1</translation>
    </message>
    <message>
        <source>Folders on the cartridge are nested too deeply: %1</source>
        <translation>Die Ordner auf dem Modul sind zu tief verschachtelt: %1</translation>
    </message>
    <message>
        <source>Repair the volume? Only space no entry uses is freed.</source>
        <translation>Den Datenträger reparieren? Es wird nur Platz freigegeben, den kein Eintrag nutzt.</translation>
    </message>
    <message>
        <source>Repair the volume? It will:
%1</source>
        <translation>Den Datenträger reparieren? Dabei wird:
%1</translation>
    </message>
    <message>
        <source>Save Files First</source>
        <translation>Zuerst Dateien sichern</translation>
    </message>
    <message>
        <source>The repair cuts or removes files whose sectors cannot all be followed. Save the readable sectors of every file to a folder on this computer first?</source>
        <translation>Die Reparatur kürzt oder entfernt Dateien, deren Sektoren sich nicht alle verfolgen lassen. Zuerst die lesbaren Sektoren jeder Datei in einen Ordner auf diesem Computer sichern?</translation>
    </message>
    <message>
        <source>Save Files To</source>
        <translation>Dateien sichern in</translation>
    </message>
    <message>
        <source>Saved in %1:
%2</source>
        <translation>Gesichert in %1:
%2</translation>
    </message>
    <message>
        <source>The volume was repaired:
%1</source>
        <translation>Der Datenträger wurde repariert:
%1</translation>
    </message>
    <message>
        <source>Another operation is running: wait for it to end, or press Cancel.</source>
        <translation>Ein anderer Vorgang läuft: Warten Sie, bis er endet, oder drücken Sie Abbrechen.</translation>
    </message>
    <message numerus="yes">
        <source>Delete the folder %1 and the %n entries in it?</source>
        <translation>
            <numerusform>Den Ordner %1 und den %n Eintrag darin löschen?</numerusform>
            <numerusform>Den Ordner %1 und die %n Einträge darin löschen?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete %n selected entries?</source>
        <translation>
            <numerusform>%n ausgewählten Eintrag löschen?</numerusform>
            <numerusform>%n ausgewählte Einträge löschen?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Uploaded %n files, %1, in %2</source>
        <translation>
            <numerusform>%n Datei hochgeladen, %1, in %2</numerusform>
            <numerusform>%n Dateien hochgeladen, %1, in %2</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Downloaded %n files, %1, in %2</source>
        <translation>
            <numerusform>%n Datei heruntergeladen, %1, in %2</numerusform>
            <numerusform>%n Dateien heruntergeladen, %1, in %2</numerusform>
        </translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>Eigenschaften</translation>
    </message>
    <message>
        <source>The game behind the selected ROM image: its header, boot chip, check code and database entry</source>
        <translation>Das Spiel hinter dem gewählten ROM-Abbild: Kopf, Boot-Chip, Prüfcode und Eintrag in der Datenbank</translation>
    </message>
    <message>
        <source>Alt+Return</source>
        <translation>Alt+Return</translation>
    </message>
    <message>
        <source>Reading %1</source>
        <translation>%1 wird gelesen</translation>
    </message>
    <message>
        <source>Identifying %1</source>
        <translation>%1 wird erkannt</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Check Volume…</source>
        <translation>Datenträger prüfen…</translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation>Einstellungen…</translation>
    </message>
    <message>
        <source>Select files to upload</source>
        <translation>Dateien zum Hochladen auswählen</translation>
    </message>
    <message>
        <source>Delete the folder %1 and the entry in it?</source>
        <translation>Den Ordner %1 und den Eintrag darin löschen?</translation>
    </message>
    <message>
        <source>Delete %1?</source>
        <translation>%1 löschen?</translation>
    </message>
    <message>
        <source>The volume's own entries (firmware, list and map) were left out.</source>
        <translation>Die eigenen Einträge des Datenträgers (Firmware, Liste und Karte) wurden ausgelassen.</translation>
    </message>
    <message>
        <source>%1 is a file on the cartridge, not a folder</source>
        <translation>%1 ist auf dem Modul eine Datei, kein Ordner</translation>
    </message>
    <message>
        <source>%1 is a folder on the cartridge</source>
        <translation>%1 ist auf dem Modul ein Ordner</translation>
    </message>
    <message>
        <source>1 file already exists on the cartridge.</source>
        <translation>1 Datei ist bereits auf dem Modul.</translation>
    </message>
    <message numerus="yes">
        <source>%n files already exist on the cartridge.</source>
        <translation>
            <numerusform>%n Datei ist bereits auf dem Modul.</numerusform>
            <numerusform>%n Dateien sind bereits auf dem Modul.</numerusform>
        </translation>
    </message>
    <message>
        <source>Replace %1?</source>
        <translation>%1 ersetzen?</translation>
    </message>
    <message>
        <source>Replace Files?</source>
        <translation>Dateien ersetzen?</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Ersetzen</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Überspringen</translation>
    </message>
    <message>
        <source>Apply to all</source>
        <translation>Für alle übernehmen</translation>
    </message>
    <message>
        <source>1 file could not be read and was skipped:</source>
        <translation>1 Datei konnte nicht gelesen werden und wurde übersprungen:</translation>
    </message>
    <message numerus="yes">
        <source>%n files could not be read and were skipped:</source>
        <translation>
            <numerusform>%n Datei konnte nicht gelesen werden und wurde übersprungen:</numerusform>
            <numerusform>%n Dateien konnten nicht gelesen werden und wurden übersprungen:</numerusform>
        </translation>
    </message>
    <message>
        <source> | file %1 of %2</source>
        <translation> | Datei %1 von %2</translation>
    </message>
</context>
<context>
    <name>RomfsDevice</name>
    <message>
        <source>transport failure</source>
        <translation>Übertragungsfehler</translation>
    </message>
    <message>
        <source>an earlier change is not finished yet (%1)</source>
        <translation>eine frühere Änderung ist noch nicht abgeschlossen (%1)</translation>
    </message>
    <message>
        <source>the tables as on flash are not known</source>
        <translation>die Tabellen, wie sie im Flash stehen, sind nicht bekannt</translation>
    </message>
    <message>
        <source>A record of an unfinished change, %1, is damaged and cannot be used (%2). It was left alone.</source>
        <translation>Eine Aufzeichnung einer unvollendeten Änderung, %1, ist beschädigt und kann nicht verwendet werden (%2). Sie wurde nicht angetastet.</translation>
    </message>
    <message>
        <source>A record of an unfinished change, %1, was made by an earlier version of Flashkeep that did not record its data, so it is not applied. It was left alone.</source>
        <translation>Eine Aufzeichnung einer unvollendeten Änderung, %1, stammt von einer früheren Version von Flashkeep, die ihre Daten nicht aufzeichnete; sie wird daher nicht angewendet. Sie wurde nicht angetastet.</translation>
    </message>
    <message>
        <source>A record of an unfinished change made on %1 for %2 (%3) does not match this cartridge and was not applied.</source>
        <translation>Eine Aufzeichnung einer unvollendeten Änderung vom %1 für %2 (%3) passt nicht zu diesem Modul und wurde nicht angewendet.</translation>
    </message>
    <message>
        <source>The last change to the cartridge was interrupted and could not be completed yet: %1</source>
        <translation>Die letzte Änderung am Modul wurde unterbrochen und konnte noch nicht abgeschlossen werden: %1</translation>
    </message>
    <message>
        <source>The last change to the cartridge was interrupted and has now been completed.</source>
        <translation>Die letzte Änderung am Modul wurde unterbrochen und ist jetzt abgeschlossen.</translation>
    </message>
    <message>
        <source>The last change to the cartridge was interrupted and has been undone.</source>
        <translation>Die letzte Änderung am Modul wurde unterbrochen und wurde rückgängig gemacht.</translation>
    </message>
    <message>
        <source>Cannot connect to ROMFS proxy at %1:%2 (%3)</source>
        <translation>Keine Verbindung zum ROMFS-Proxy unter %1:%2 (%3)</translation>
    </message>
    <message>
        <source>Remote channel is not connected</source>
        <translation>Der entfernte Kanal ist nicht verbunden</translation>
    </message>
    <message>
        <source>TCP write error</source>
        <translation>TCP-Schreibfehler</translation>
    </message>
    <message>
        <source>TCP read error</source>
        <translation>TCP-Lesefehler</translation>
    </message>
    <message>
        <source>Remote command failed (0x%1)</source>
        <translation>Entfernter Befehl fehlgeschlagen (0x%1)</translation>
    </message>
    <message>
        <source>The proxy could not flush its image</source>
        <translation>Der Proxy konnte sein Abbild nicht sichern</translation>
    </message>
    <message>
        <source>Remote erase command failed</source>
        <translation>Entfernter Löschbefehl fehlgeschlagen</translation>
    </message>
    <message>
        <source>Remote write command failed</source>
        <translation>Entfernter Schreibbefehl fehlgeschlagen</translation>
    </message>
    <message>
        <source>No active transport</source>
        <translation>Keine aktive Verbindung</translation>
    </message>
    <message>
        <source>The name is too long for the cartridge (%1 bytes, at most %2): %3</source>
        <translation>Der Name ist zu lang für das Modul (%1 Bytes, höchstens %2): %3</translation>
    </message>
    <message>
        <source>The cartridge has 1 free entry; this upload needs %1.</source>
        <translation>Das Modul hat 1 freien Eintrag; dieses Hochladen braucht %1.</translation>
    </message>
    <message numerus="yes">
        <source>The cartridge has %n free entries; this upload needs %1.</source>
        <translation>
            <numerusform>Das Modul hat %n freien Eintrag; dieses Hochladen braucht %1.</numerusform>
            <numerusform>Das Modul hat %n freie Einträge; dieses Hochladen braucht %1.</numerusform>
        </translation>
    </message>
    <message>
        <source>The cartridge holds at most 1 folder; this upload needs %1 more than are free.</source>
        <translation>Das Modul fasst höchstens 1 Ordner; dieses Hochladen braucht %1 mehr, als frei sind.</translation>
    </message>
    <message numerus="yes">
        <source>The cartridge holds at most %n folders; this upload needs %1 more than are free.</source>
        <translation>
            <numerusform>Das Modul fasst höchstens %n Ordner; dieses Hochladen braucht %1 mehr, als frei sind.</numerusform>
            <numerusform>Das Modul fasst höchstens %n Ordner; dieses Hochladen braucht %1 mehr, als frei sind.</numerusform>
        </translation>
    </message>
    <message>
        <source>Not enough free space: this upload needs %1, %2 are free.</source>
        <translation>Nicht genug freier Platz: Dieses Hochladen braucht %1, frei sind %2.</translation>
    </message>
    <message>
        <source>Cannot open %1: %2</source>
        <translation>%1 kann nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>List failed: %1</source>
        <translation>Auflisten fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>mkdir failed: %1</source>
        <translation>Ordner anlegen fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>rmdir failed: %1</source>
        <translation>Ordner entfernen fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>Cannot remove %1, left by an interrupted replace: %2</source>
        <translation>%1 kann nicht entfernt werden, übrig geblieben von einem unterbrochenen Ersetzen: %2</translation>
    </message>
    <message>
        <source>Removed %1, left on the cartridge by an earlier version when replacing a file was interrupted.</source>
        <translation>%1 entfernt: eine frühere Version hatte das auf der Kartusche zurückgelassen, als das Ersetzen einer Datei unterbrochen wurde.</translation>
    </message>
    <message>
        <source>Delete failed: %1</source>
        <translation>Löschen fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>rename failed: %1</source>
        <translation>Umbenennen fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>Deleting %1</source>
        <translation>%1 wird gelöscht</translation>
    </message>
    <message>
        <source>Delete failed for %1: %2</source>
        <translation>Löschen von %1 fehlgeschlagen: %2</translation>
    </message>
    <message>
        <source>Delete canceled</source>
        <translation>Löschen abgebrochen</translation>
    </message>
    <message>
        <source>Writing to the cartridge failed</source>
        <translation>Schreiben auf das Modul fehlgeschlagen</translation>
    </message>
    <message>
        <source>%1. The change is kept on this computer and will be completed the next time the cartridge is reached (or undone, if its data is not there).</source>
        <translation>%1. Die Änderung wird auf diesem Rechner aufbewahrt und beim nächsten Erreichen des Moduls abgeschlossen (oder rückgängig gemacht, wenn ihre Daten fehlen).</translation>
    </message>
    <message>
        <source>Cannot start ROMFS</source>
        <translation>ROMFS kann nicht gestartet werden</translation>
    </message>
    <message>
        <source>The volume on the cartridge is damaged; run Check Volume to see what is wrong.</source>
        <translation>Das Volume auf dem Modul ist beschädigt; führen Sie „Datenträger prüfen“ aus, um zu sehen, was nicht stimmt.</translation>
    </message>
    <message>
        <source>No error</source>
        <translation>Kein Fehler</translation>
    </message>
    <message>
        <source>No io buffer</source>
        <translation>Kein E/A-Puffer</translation>
    </message>
    <message>
        <source>No list entry</source>
        <translation>Kein solcher Eintrag</translation>
    </message>
    <message>
        <source>No free list entries</source>
        <translation>Keine freien Einträge</translation>
    </message>
    <message>
        <source>No free space</source>
        <translation>Kein freier Platz</translation>
    </message>
    <message>
        <source>File exists</source>
        <translation>Datei existiert bereits</translation>
    </message>
    <message>
        <source>File data too long</source>
        <translation>Dateidaten zu lang</translation>
    </message>
    <message>
        <source>Buffer too small</source>
        <translation>Puffer zu klein</translation>
    </message>
    <message>
        <source>End of file</source>
        <translation>Dateiende</translation>
    </message>
    <message>
        <source>Operation error</source>
        <translation>Fehler bei der Ausführung</translation>
    </message>
    <message>
        <source>Directory limit reached</source>
        <translation>Höchstzahl an Ordnern erreicht</translation>
    </message>
    <message>
        <source>Invalid directory</source>
        <translation>Ungültiger Ordner</translation>
    </message>
    <message>
        <source>Directory not empty</source>
        <translation>Ordner ist nicht leer</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>Local file does not exist: %1</source>
        <translation>Lokale Datei existiert nicht: %1</translation>
    </message>
    <message>
        <source>Cannot open %1 for reading</source>
        <translation>%1 kann nicht zum Lesen geöffnet werden</translation>
    </message>
    <message>
        <source>Cannot read %1</source>
        <translation>%1 kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>Write failed: %1</source>
        <translation>Schreiben fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>ROMFS create failed: %1</source>
        <translation>Anlegen in ROMFS fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>Uploading %1</source>
        <translation>%1 wird hochgeladen</translation>
    </message>
    <message>
        <source> (%1)</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>Upload canceled</source>
        <translation>Hochladen abgebrochen</translation>
    </message>
    <message>
        <source>Unable to close remote file</source>
        <translation>Entfernte Datei kann nicht geschlossen werden</translation>
    </message>
    <message>
        <source>Verify failed: %1 does not read back as written</source>
        <translation>Prüfung fehlgeschlagen: %1 liest sich nicht so zurück, wie es geschrieben wurde</translation>
    </message>
    <message>
        <source>Verifying %1</source>
        <translation>%1 wird überprüft</translation>
    </message>
    <message>
        <source>Cannot open %1 for writing</source>
        <translation>%1 kann nicht zum Schreiben geöffnet werden</translation>
    </message>
    <message>
        <source>Downloading %1</source>
        <translation>%1 wird heruntergeladen</translation>
    </message>
    <message>
        <source>Cannot write %1</source>
        <translation>%1 kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>Download canceled</source>
        <translation>Herunterladen abgebrochen</translation>
    </message>
    <message>
        <source>Read failed: %1</source>
        <translation>Lesen fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>The cartridge holds no ROMFS volume; format it to create one.</source>
        <translation>Das Modul enthält kein ROMFS-Volume; formatieren Sie es, um eines anzulegen.</translation>
    </message>
    <message>
        <source>The volume&apos;s own areas (firmware, list and map) are not as formatting laid them out.</source>
        <translation>Die eigenen Bereiche des Volumes (Firmware, Liste und Tabelle) sind nicht so, wie das Formatieren sie angelegt hat.</translation>
    </message>
    <message>
        <source>%1: its sectors lead outside the data area.</source>
        <translation>%1: seine Sektoren führen aus dem Datenbereich hinaus.</translation>
    </message>
    <message>
        <source>%1: its sectors run in a loop.</source>
        <translation>%1: seine Sektoren laufen im Kreis.</translation>
    </message>
    <message>
        <source>%1: holds fewer sectors than its size needs.</source>
        <translation>%1: hat weniger Sektoren, als seine Größe braucht.</translation>
    </message>
    <message>
        <source>%1: holds more sectors than its size needs.</source>
        <translation>%1: hat mehr Sektoren, als seine Größe braucht.</translation>
    </message>
    <message>
        <source>%1: shares sector %2 with %3.</source>
        <translation>%1: teilt Sektor %2 mit %3.</translation>
    </message>
    <message>
        <source>%1 (deleted) still claims sectors of %2.</source>
        <translation>%1 (gelöscht) beansprucht noch Sektoren von %2.</translation>
    </message>
    <message>
        <source>%1: uses the same folder number as %2.</source>
        <translation>%1: verwendet dieselbe Ordnernummer wie %2.</translation>
    </message>
    <message>
        <source>%1: has no valid folder number.</source>
        <translation>%1: hat keine gültige Ordnernummer.</translation>
    </message>
    <message>
        <source>%1: its folder does not exist.</source>
        <translation>%1: sein Ordner existiert nicht.</translation>
    </message>
    <message>
        <source>%1: is a folder inside itself.</source>
        <translation>%1: ist ein Ordner in sich selbst.</translation>
    </message>
    <message>
        <source>%1: has a name that no path can reach.</source>
        <translation>%1: hat einen Namen, den kein Pfad erreicht.</translation>
    </message>
    <message>
        <source>Deleted entries hold %1 that can be freed.</source>
        <translation>Gelöschte Einträge belegen %1, die freigegeben werden können.</translation>
    </message>
    <message>
        <source>%1 in 1 sector belongs to no entry (leaked).</source>
        <translation>%1 in 1 Sektor gehören zu keinem Eintrag (verloren).</translation>
    </message>
    <message numerus="yes">
        <source>%1 in %n sectors belong to no entry (leaked).</source>
        <translation>
            <numerusform>%1 in %n Sektor gehören zu keinem Eintrag (verloren).</numerusform>
            <numerusform>%1 in %n Sektoren gehören zu keinem Eintrag (verloren).</numerusform>
        </translation>
    </message>
    <message>
        <source>Unknown finding %1</source>
        <translation>Unbekannter Befund %1</translation>
    </message>
    <message>
        <source>%1: made for the entries no path reaches.</source>
        <translation>%1: angelegt für die Einträge, die kein Pfad erreicht.</translation>
    </message>
    <message>
        <source>%1: 1 sector from sector %2 that another file keeps is copied to a free sector from sector %3.</source>
        <translation>%1: 1 Sektor ab Sektor %2, den eine andere Datei behält, wird in einen freien Sektor ab Sektor %3 kopiert.</translation>
    </message>
    <message numerus="yes">
        <source>%1: %n sectors from sector %2 that another file keeps are copied to free sectors from sector %3.</source>
        <translation>
            <numerusform>%1: %n Sektor ab Sektor %2, den eine andere Datei behält, wird in einen freien Sektor ab Sektor %3 kopiert.</numerusform>
            <numerusform>%1: %n Sektoren ab Sektor %2, die eine andere Datei behält, werden in freie Sektoren ab Sektor %3 kopiert.</numerusform>
        </translation>
    </message>
    <message>
        <source> It becomes %1.</source>
        <translation> Sie wird zu %1.</translation>
    </message>
    <message>
        <source>%1: moved to %2.</source>
        <translation>%1: nach %2 verschoben.</translation>
    </message>
    <message>
        <source>%1: its sectors break off after sector %2; the %3 read up to there are kept as %4.</source>
        <translation>%1: seine Sektoren brechen nach Sektor %2 ab; die bis dahin gelesenen %3 werden als %4 behalten.</translation>
    </message>
    <message>
        <source>%1: no free sector to copy the 1 sector it shares; it stays as it is.</source>
        <translation>%1: kein freier Sektor, um den 1 Sektor zu kopieren, den es teilt; es bleibt, wie es ist.</translation>
    </message>
    <message numerus="yes">
        <source>%1: not enough free sectors to copy the %n sectors it shares; it stays as it is.</source>
        <translation>
            <numerusform>%1: nicht genug freie Sektoren, um den %n Sektor zu kopieren, den es teilt; es bleibt, wie es ist.</numerusform>
            <numerusform>%1: nicht genug freie Sektoren, um die %n Sektoren zu kopieren, die es teilt; es bleibt, wie es ist.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1: removed, as nothing of it can be read (%2)</source>
        <translation>%1: entfernt, da nichts davon lesbar ist (%2)</translation>
    </message>
    <message>
        <source>%1: removed.</source>
        <translation>%1: entfernt.</translation>
    </message>
    <message>
        <source>The volume changed since its repair was planned; nothing was repaired. Check it again.</source>
        <translation>Das Volume hat sich geändert, seit seine Reparatur geplant wurde; nichts wurde repariert. Prüfen Sie es erneut.</translation>
    </message>
    <message>
        <source>Repair failed</source>
        <translation>Reparatur fehlgeschlagen</translation>
    </message>
    <message>
        <source>Cannot make the folder %1</source>
        <translation>Der Ordner %1 kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>Saving canceled</source>
        <translation>Sichern abgebrochen</translation>
    </message>
    <message>
        <source>Cannot make the folder for %1</source>
        <translation>Der Ordner für %1 kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>%1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>Saving %1</source>
        <translation>%1 wird gesichert</translation>
    </message>
    <message>
        <source>Read failed for %1</source>
        <translation>Lesen von %1 fehlgeschlagen</translation>
    </message>
    <message>
        <source>Format failed</source>
        <translation>Formatieren fehlgeschlagen</translation>
    </message>
    <message>
        <source>Unaligned ROM data chunk</source>
        <translation>ROM-Datenblock nicht ausgerichtet</translation>
    </message>
    <message>
        <source>Unknown ROM byte order</source>
        <translation>Unbekannte ROM-Bytereihenfolge</translation>
    </message>
    <message>
        <source>PI bus fix requires Z64 byte order</source>
        <translation>PI-Bus-Korrektur erfordert die Bytereihenfolge Z64</translation>
    </message>
    <message>
        <source>Cannot write the journal %1: %2</source>
        <translation>Das Journal %1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>cannot create the folder</source>
        <translation>der Ordner kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>Cannot read the journal %1: %2</source>
        <translation>Das Journal %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>The journal %1 is damaged</source>
        <translation>Das Journal %1 ist beschädigt</translation>
    </message>
    <message>
        <source>Cannot remove the journal %1: %2</source>
        <translation>Das Journal %1 kann nicht entfernt werden: %2</translation>
    </message>
    <message>
        <source>libusb_init failed (%1)</source>
        <translation>libusb_init fehlgeschlagen (%1)</translation>
    </message>
    <message>
        <source>Cannot open Zephrin USB device</source>
        <translation>Das Zephrin-USB-Gerät kann nicht geöffnet werden</translation>
    </message>
    <message>
        <source>Cannot claim USB interface (%1)</source>
        <translation>Die USB-Schnittstelle kann nicht belegt werden (%1)</translation>
    </message>
    <message>
        <source>The proxy at %1 is serving another program; try again when it has finished.</source>
        <translation>Der Proxy unter %1 bedient gerade ein anderes Programm; versuchen Sie es erneut, wenn es fertig ist.</translation>
    </message>
    <message>
        <source>The cartridge is in use by another program.</source>
        <translation>Das Modul wird von einem anderen Programm verwendet.</translation>
    </message>
    <message>
        <source>USB command write failed (%1)</source>
        <translation>Senden des USB-Befehls fehlgeschlagen (%1)</translation>
    </message>
    <message>
        <source>USB command read failed (%1)</source>
        <translation>Lesen der USB-Antwort fehlgeschlagen (%1)</translation>
    </message>
    <message>
        <source>Device reported error (0x%1)</source>
        <translation>Das Gerät meldete einen Fehler (0x%1)</translation>
    </message>
    <message>
        <source>Flash erase request failed (%1)</source>
        <translation>Löschanforderung an den Flash fehlgeschlagen (%1)</translation>
    </message>
    <message>
        <source>Flash erase reply failed (%1)</source>
        <translation>Antwort auf das Löschen des Flash fehlgeschlagen (%1)</translation>
    </message>
    <message>
        <source>Flash erase returned error</source>
        <translation>Löschen des Flash meldete einen Fehler</translation>
    </message>
    <message>
        <source>Flash write header failed (%1)</source>
        <translation>Kopf des Flash-Schreibens fehlgeschlagen (%1)</translation>
    </message>
    <message>
        <source>Flash write ack failed (%1)</source>
        <translation>Bestätigung des Flash-Schreibens fehlgeschlagen (%1)</translation>
    </message>
    <message>
        <source>Flash write rejected</source>
        <translation>Flash-Schreiben abgelehnt</translation>
    </message>
    <message>
        <source>Data chunk write failed (%1)</source>
        <translation>Schreiben eines Datenblocks fehlgeschlagen (%1)</translation>
    </message>
    <message>
        <source>Chunk ack failed (%1)</source>
        <translation>Bestätigung eines Blocks fehlgeschlagen (%1)</translation>
    </message>
    <message>
        <source>Chunk ack error</source>
        <translation>Fehler bei der Bestätigung eines Blocks</translation>
    </message>
    <message>
        <source>Flash read header failed (%1)</source>
        <translation>Kopf des Flash-Lesens fehlgeschlagen (%1)</translation>
    </message>
    <message>
        <source>Flash read reply failed (%1)</source>
        <translation>Antwort auf das Flash-Lesen fehlgeschlagen (%1)</translation>
    </message>
    <message>
        <source>Flash read continuation failed (%1)</source>
        <translation>Fortsetzung des Flash-Lesens fehlgeschlagen (%1)</translation>
    </message>
    <message>
        <source>Read canceled</source>
        <translation>Lesen abgebrochen</translation>
    </message>
    <message>
        <source>Reading %1</source>
        <translation>Lese %1</translation>
    </message>
    <message>
        <source>The game database is not installed (%1).</source>
        <translation>Die Spieldatenbank ist nicht installiert (%1).</translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation>%1 kann nicht gelesen werden: %2</translation>
    </message>
</context>
<context>
    <name>RomfsModel</name>
    <message>
        <source>The cartridge's firmware. It belongs to the volume itself.</source>
        <translation>Die Firmware des Moduls. Sie gehört zum Volume selbst.</translation>
    </message>
    <message>
        <source>The volume's list of entries. It belongs to the volume itself.</source>
        <translation>Die Eintragsliste des Volumes. Sie gehört zum Volume selbst.</translation>
    </message>
    <message>
        <source>The volume's map of sectors. It belongs to the volume itself.</source>
        <translation>Die Sektortabelle des Volumes. Sie gehört zum Volume selbst.</translation>
    </message>
    <message>
        <source>%1 (%2 bytes)</source>
        <translation>%1 (%2 Bytes)</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Titel</translation>
    </message>
    <message>
        <source>Region</source>
        <translation>Region</translation>
    </message>
    <message>
        <source>Save type</source>
        <translation>Speicherart</translation>
    </message>
    <message>
        <source>Boot chip</source>
        <translation>Boot-Chip</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Reconnect at start</source>
        <translation>Beim Start neu verbinden</translation>
    </message>
    <message>
        <source>Verify uploads</source>
        <translation>Hochgeladene Dateien prüfen</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Fix ROM byte order on upload</source>
        <translation>ROM-Bytereihenfolge beim Hochladen korrigieren</translation>
    </message>
    <message>
        <source>Reset to Defaults</source>
        <translation>Auf Standardwerte zurücksetzen</translation>
    </message>
    <message>
        <source>Game database:</source>
        <translation>Spieledatenbank:</translation>
    </message>
    <message>
        <source>The mupen64plus.ini file the game titles come from; empty for the one the system installs</source>
        <translation>Die Datei mupen64plus.ini, aus der die Spieletitel kommen; leer für die vom System installierte</translation>
    </message>
    <message>
        <source>Browse…</source>
        <translation>Durchsuchen…</translation>
    </message>
    <message>
        <source>Game database</source>
        <translation>Spieledatenbank</translation>
    </message>
    <message>
        <source>Game database (*.ini);;All files (*)</source>
        <translation>Spieledatenbank (*.ini);;Alle Dateien (*)</translation>
    </message>
</context>
<context>
    <name>Cli</name>
    <message>
        <source>%1 does not exist on the cartridge</source>
        <translation>%1 gibt es auf dem Modul nicht</translation>
    </message>
    <message>
        <source>Firmware version: %1</source>
        <translation>Firmware-Version: %1</translation>
    </message>
    <message>
        <source>Flash size: %1 bytes</source>
        <translation>Flash-Größe: %1 Bytes</translation>
    </message>
    <message>
        <source>Volume start: %1</source>
        <translation>Beginn des Volumes: %1</translation>
    </message>
    <message>
        <source>Volume: none (format makes one)</source>
        <translation>Volume: keines (format legt eines an)</translation>
    </message>
    <message>
        <source>Volume: yes</source>
        <translation>Volume: ja</translation>
    </message>
    <message>
        <source>Total: %1 bytes</source>
        <translation>Gesamt: %1 Bytes</translation>
    </message>
    <message>
        <source>Used: %1 bytes</source>
        <translation>Belegt: %1 Bytes</translation>
    </message>
    <message>
        <source>Free: %1 bytes</source>
        <translation>Frei: %1 Bytes</translation>
    </message>
    <message>
        <source>List entries: %1 of %2 used</source>
        <translation>Listeneinträge: %1 von %2 belegt</translation>
    </message>
    <message>
        <source>Folders: %1 of %2 used</source>
        <translation>Ordner: %1 von %2 belegt</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 Bytes</translation>
    </message>
    <message>
        <source>Total: %1</source>
        <translation>Gesamt: %1</translation>
    </message>
    <message>
        <source>Used: %1</source>
        <translation>Belegt: %1</translation>
    </message>
    <message>
        <source>Free: %1</source>
        <translation>Frei: %1</translation>
    </message>
    <message>
        <source>%1 exists already</source>
        <translation>%1 gibt es bereits</translation>
    </message>
    <message>
        <source>Cannot make %1: the folder %2 does not exist (-p makes it)</source>
        <translation>%1 kann nicht angelegt werden: Den Ordner %2 gibt es nicht (-p legt ihn an)</translation>
    </message>
    <message>
        <source>The root folder cannot be removed</source>
        <translation>Der Stammordner kann nicht entfernt werden</translation>
    </message>
    <message>
        <source>%1 is a folder (-r removes it with everything in it)</source>
        <translation>%1 ist ein Ordner (-r entfernt ihn mit allem, was er enthält)</translation>
    </message>
    <message>
        <source>Format the cartridge's volume? Everything on it is lost.</source>
        <translation>Das Volume des Moduls formatieren? Alles darauf geht verloren.</translation>
    </message>
    <message>
        <source>Format canceled</source>
        <translation>Formatieren abgebrochen</translation>
    </message>
    <message>
        <source>Repair canceled</source>
        <translation>Reparatur abgebrochen</translation>
    </message>
    <message>
        <source>The volume was repaired.</source>
        <translation>Das Volume wurde repariert.</translation>
    </message>
    <message>
        <source>The volume is healthy.</source>
        <translation>Das Volume ist in Ordnung.</translation>
    </message>
    <message>
        <source>Saved %1 bytes of flash to %2</source>
        <translation>%1 Bytes des Flash-Speichers in %2 gesichert</translation>
    </message>
    <message>
        <source>Cannot open %1 for reading</source>
        <translation>%1 kann nicht zum Lesen geöffnet werden</translation>
    </message>
    <message>
        <source>%1 holds %2 bytes, but the cartridge's flash holds %3; it is no backup of this cartridge</source>
        <translation>%1 enthält %2 Bytes, der Flash-Speicher des Moduls aber %3; es ist keine Sicherung dieses Moduls</translation>
    </message>
    <message>
        <source>Cannot read %1</source>
        <translation>%1 kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>Write %1 over the whole flash, firmware included?</source>
        <translation>%1 über den ganzen Flash-Speicher schreiben, samt Firmware?</translation>
    </message>
    <message>
        <source>Write %1 over the cartridge's volume? What is on it now is lost.</source>
        <translation>%1 über das Volume des Moduls schreiben? Was jetzt darauf ist, geht verloren.</translation>
    </message>
    <message>
        <source>Restore canceled</source>
        <translation>Wiederherstellen abgebrochen</translation>
    </message>
    <message>
        <source>The flash is partly restored; run restore %1 again to finish.</source>
        <translation>Der Flash-Speicher ist nur teilweise wiederhergestellt; führen Sie restore %1 erneut aus, um es abzuschließen.</translation>
    </message>
    <message>
        <source>Restored %1: %2 of %3 sectors differed and were written</source>
        <translation>%1 wiederhergestellt: %2 von %3 Sektoren waren verschieden und wurden geschrieben</translation>
    </message>
    <message>
        <source>Try '%1'.</source>
        <translation>Versuchen Sie „%1“.</translation>
    </message>
    <message>
        <source>unknown command %1</source>
        <translation>unbekannter Befehl %1</translation>
    </message>
    <message>
        <source>wrong number of arguments for %1</source>
        <translation>falsche Anzahl von Argumenten für %1</translation>
    </message>
    <message>
        <source>--convert takes auto, always or never</source>
        <translation>--convert nimmt auto, always oder never</translation>
    </message>
    <message>
        <source>--size is for a new image (--image) only</source>
        <translation>--size gilt nur für ein neues Abbild (--image)</translation>
    </message>
    <message>
        <source>--size takes a multiple of 4096 bytes from %1 to %2</source>
        <translation>--size nimmt ein Vielfaches von 4096 Bytes von %1 bis %2</translation>
    </message>
    <message>
        <source>a restore from %1 was interrupted; the flash is partly restored. Run restore %1 again.</source>
        <translation>ein Wiederherstellen aus %1 wurde unterbrochen; der Flash-Speicher ist nur teilweise wiederhergestellt. Führen Sie restore %1 erneut aus.</translation>
    </message>
    <message>
        <source>Changes are refused until the restore is finished (or the volume formatted).</source>
        <translation>Änderungen werden abgelehnt, bis das Wiederherstellen abgeschlossen (oder das Volume formatiert) ist.</translation>
    </message>
    <message>
        <source>The cartridge behind flashkeep-proxy at HOST (port 6464 unless given; IPv6 as [::1]:6464).</source>
        <translation>Das Modul hinter flashkeep-proxy auf HOST (Port 6464, wenn nicht angegeben; IPv6 als [::1]:6464).</translation>
    </message>
    <message>
        <source>The cartridge on USB (the default).</source>
        <translation>Das Modul an USB (die Voreinstellung).</translation>
    </message>
    <message>
        <source>A flash image file (a virtual cartridge's image or a backup), changed in place and locked while in use.</source>
        <translation>Eine Abbilddatei des Flash-Speichers (das Abbild eines virtuellen Moduls oder eine Sicherung), direkt geändert und während der Nutzung gesperrt.</translation>
    </message>
    <message>
        <source>Time limit of the link to the proxy for each step (default: the link's own).</source>
        <translation>Zeitlimit der Verbindung zum Proxy für jeden Schritt (Voreinstellung: das der Verbindung).</translation>
    </message>
    <message>
        <source>Show no progress.</source>
        <translation>Keinen Fortschritt anzeigen.</translation>
    </message>
    <message>
        <source>Print data as JSON (see below).</source>
        <translation>Daten als JSON ausgeben (siehe unten).</translation>
    </message>
    <message>
        <source>Answer yes to every confirmation.</source>
        <translation>Jede Rückfrage mit Ja beantworten.</translation>
    </message>
    <message>
        <source>Show this help; 'help COMMAND' shows a command's own.</source>
        <translation>Diese Hilfe anzeigen; „help BEFEHL“ zeigt die eines Befehls.</translation>
    </message>
    <message>
        <source>Show the program's version.</source>
        <translation>Die Version des Programms anzeigen.</translation>
    </message>
    <message>
        <source>Include folders and everything in them.</source>
        <translation>Ordner mit allem, was sie enthalten, einbeziehen.</translation>
    </message>
    <message>
        <source>Replace a file that exists already.</source>
        <translation>Eine bereits vorhandene Datei ersetzen.</translation>
    </message>
    <message>
        <source>Show the cartridge and its volume.</source>
        <translation>Das Modul und sein Volume anzeigen.</translation>
    </message>
    <message>
        <source>Shows the firmware version, the flash size, where the volume starts, whether a volume is there, total, used and free bytes, and list entries and folders used of the total.</source>
        <translation>Zeigt die Firmware-Version, die Größe des Flash-Speichers, wo das Volume beginnt, ob ein Volume vorhanden ist, gesamte, belegte und freie Bytes sowie belegte Listeneinträge und Ordner von der Gesamtzahl.</translation>
    </message>
    <message>
        <source>List folders.</source>
        <translation>Ordner auflisten.</translation>
    </message>
    <message>
        <source>Lists the entries of each PATH (default /). Folders end with /.</source>
        <translation>Listet die Einträge jedes PFADs auf (Voreinstellung /). Ordner enden mit /.</translation>
    </message>
    <message>
        <source>Show the type and the size in bytes.</source>
        <translation>Typ und Größe in Bytes anzeigen.</translation>
    </message>
    <message>
        <source>List folders inside, too.</source>
        <translation>Enthaltene Ordner ebenfalls auflisten.</translation>
    </message>
    <message>
        <source>Show total, used and free bytes.</source>
        <translation>Gesamte, belegte und freie Bytes anzeigen.</translation>
    </message>
    <message>
        <source>Shows total, used and free bytes of the volume.</source>
        <translation>Zeigt die gesamten, belegten und freien Bytes des Volumes.</translation>
    </message>
    <message>
        <source>Show sizes as KiB, MiB and GiB.</source>
        <translation>Größen in KiB, MiB und GiB anzeigen.</translation>
    </message>
    <message>
        <source>Upload files and folders.</source>
        <translation>Dateien und Ordner hochladen.</translation>
    </message>
    <message>
        <source>Uploads LOCAL files (and with -r folders, without hidden files and links to folders) into the folder REMOTE, or to the new path REMOTE for a single file; missing folders are made. The whole upload is checked (names of at most 53 bytes, entries, folders, space) before anything is written. Each file is read back and compared before it is committed, unless --no-verify is given.</source>
        <translation>Lädt LOKALE Dateien (und mit -r Ordner, ohne versteckte Dateien und Verknüpfungen zu Ordnern) in den Ordner ENTFERNT hoch, oder für eine einzelne Datei an den neuen Pfad ENTFERNT; fehlende Ordner werden angelegt. Der ganze Upload wird geprüft (Namen von höchstens 53 Bytes, Einträge, Ordner, Platz), bevor etwas geschrieben wird. Jede Datei wird zurückgelesen und verglichen, bevor sie übernommen wird, außer mit --no-verify.</translation>
    </message>
    <message>
        <source>Store ROM images in Z64 byte order: auto (files named .z64, .n64 or .v64), always or never.</source>
        <translation>ROM-Abbilder in der Byte-Reihenfolge Z64 speichern: auto (Dateien namens .z64, .n64 oder .v64), always oder never.</translation>
    </message>
    <message>
        <source>Read every file back before it is committed (the default).</source>
        <translation>Jede Datei zurücklesen, bevor sie übernommen wird (die Voreinstellung).</translation>
    </message>
    <message>
        <source>Commit each file without reading it back first.</source>
        <translation>Jede Datei übernehmen, ohne sie vorher zurückzulesen.</translation>
    </message>
    <message>
        <source>Replace a file that exists already, once the new one is complete.</source>
        <translation>Eine bereits vorhandene Datei ersetzen, sobald die neue vollständig ist.</translation>
    </message>
    <message>
        <source>Download files and folders.</source>
        <translation>Dateien und Ordner herunterladen.</translation>
    </message>
    <message>
        <source>Downloads REMOTE files (and with -r folders) into the folder LOCAL, or to the path LOCAL for a single file. Nothing is written outside LOCAL, whatever the names on the cartridge. A file of several that cannot be read (on a damaged volume) is skipped with a message, the others are downloaded, and the exit status is 1.</source>
        <translation>Lädt ENTFERNTE Dateien (und mit -r Ordner) in den Ordner LOKAL herunter, oder für eine einzelne Datei an den Pfad LOKAL. Außerhalb von LOKAL wird nichts geschrieben, gleich welche Namen auf dem Modul stehen. Eine von mehreren Dateien, die sich nicht lesen lässt (auf einem beschädigten Datenträger), wird mit einer Meldung übersprungen, die anderen werden heruntergeladen, und der Exit-Status ist 1.</translation>
    </message>
    <message>
        <source>Make folders.</source>
        <translation>Ordner anlegen.</translation>
    </message>
    <message>
        <source>Makes each folder PATH.</source>
        <translation>Legt jeden Ordner PFAD an.</translation>
    </message>
    <message>
        <source>Make missing parent folders; an existing folder is no error.</source>
        <translation>Fehlende übergeordnete Ordner anlegen; ein vorhandener Ordner ist kein Fehler.</translation>
    </message>
    <message>
        <source>Remove files and folders.</source>
        <translation>Dateien und Ordner entfernen.</translation>
    </message>
    <message>
        <source>Removes every PATH in one change: all of them or, on a failure, none.</source>
        <translation>Entfernt jeden PFAD in einer Änderung: alle oder, bei einem Fehler, keinen.</translation>
    </message>
    <message>
        <source>Rename or move an entry.</source>
        <translation>Einen Eintrag umbenennen oder verschieben.</translation>
    </message>
    <message>
        <source>Renames SOURCE to DEST, or moves it into DEST when DEST is a folder.</source>
        <translation>Benennt QUELLE in ZIEL um, oder verschiebt sie in ZIEL, wenn ZIEL ein Ordner ist.</translation>
    </message>
    <message>
        <source>Make a new, empty volume.</source>
        <translation>Ein neues, leeres Volume anlegen.</translation>
    </message>
    <message>
        <source>Formats the volume after a confirmation: everything on it is lost. With --image, --size makes a new image of that size (K and M suffixes).</source>
        <translation>Formatiert das Volume nach einer Rückfrage: Alles darauf geht verloren. Mit --image legt --size ein neues Abbild dieser Größe an (Endungen K und M).</translation>
    </message>
    <message>
        <source>Flash size of a new image.</source>
        <translation>Größe des Flash-Speichers eines neuen Abbilds.</translation>
    </message>
    <message>
        <source>Check the volume for damage.</source>
        <translation>Das Volume auf Schäden prüfen.</translation>
    </message>
    <message>
        <source>Repair what the check finds, after a confirmation.</source>
        <translation>Reparieren, was die Prüfung findet, nach einer Rückfrage.</translation>
    </message>
    <message>
        <source>Save the whole flash to a file.</source>
        <translation>Den ganzen Flash-Speicher in eine Datei sichern.</translation>
    </message>
    <message>
        <source>Reads the whole flash into FILE, which is replaced only once it is complete. The backup can be used with --image.</source>
        <translation>Liest den ganzen Flash-Speicher in DATEI, die erst ersetzt wird, wenn sie vollständig ist. Die Sicherung kann mit --image verwendet werden.</translation>
    </message>
    <message>
        <source>Write a backup back to the flash.</source>
        <translation>Eine Sicherung in den Flash-Speicher zurückschreiben.</translation>
    </message>
    <message>
        <source>Writes the backup FILE back, after a confirmation: the volume's part (from the volume start) unless --firmware is given. Only sectors that differ are erased and written. An interrupted restore is reported by the next command until it is run again.</source>
        <translation>Schreibt die Sicherung DATEI nach einer Rückfrage zurück: den Teil des Volumes (ab dem Beginn des Volumes), außer mit --firmware. Nur abweichende Sektoren werden gelöscht und geschrieben. Ein unterbrochenes Wiederherstellen meldet jeder folgende Befehl, bis es erneut ausgeführt wird.</translation>
    </message>
    <message>
        <source>Write the area before the volume (the firmware) as well.</source>
        <translation>Auch den Bereich vor dem Volume (die Firmware) schreiben.</translation>
    </message>
    <message>
        <source>Restart the cartridge.</source>
        <translation>Das Modul neu starten.</translation>
    </message>
    <message>
        <source>Restarts the cartridge.</source>
        <translation>Startet das Modul neu.</translation>
    </message>
    <message>
        <source>Restart the cartridge into its bootloader.</source>
        <translation>Das Modul in seinen Bootloader neu starten.</translation>
    </message>
    <message>
        <source>Restarts the cartridge into its bootloader.</source>
        <translation>Startet das Modul in seinen Bootloader neu.</translation>
    </message>
    <message>
        <source>Show the help of a command.</source>
        <translation>Die Hilfe eines Befehls anzeigen.</translation>
    </message>
    <message>
        <source>Shows the help of COMMAND, or of the program.</source>
        <translation>Zeigt die Hilfe von BEFEHL oder des Programms.</translation>
    </message>
    <message>
        <source>--usb, --remote and --image exclude each other</source>
        <translation>--usb, --remote und --image schließen einander aus</translation>
    </message>
    <message>
        <source>invalid address %1: %2</source>
        <translation>ungültige Adresse %1: %2</translation>
    </message>
    <message>
        <source>--image needs a file</source>
        <translation>--image braucht eine Datei</translation>
    </message>
    <message>
        <source>--timeout takes a number of seconds from 1 to 3600</source>
        <translation>--timeout nimmt eine Anzahl Sekunden von 1 bis 3600</translation>
    </message>
    <message>
        <source>give a command</source>
        <translation>geben Sie einen Befehl an</translation>
    </message>
    <message>
        <source>Usage: %1</source>
        <translation>Aufruf: %1</translation>
    </message>
    <message>
        <source>Manages the files on a Zephrin cartridge from a shell or a script.</source>
        <translation>Verwaltet die Dateien auf einem Zephrin-Modul aus einer Shell oder einem Skript.</translation>
    </message>
    <message>
        <source>Options (before the command):</source>
        <translation>Optionen (vor dem Befehl):</translation>
    </message>
    <message>
        <source>Commands:</source>
        <translation>Befehle:</translation>
    </message>
    <message>
        <source>Exit status: 0 success, 1 the operation failed, 2 a usage error, 130 interrupted.</source>
        <translation>Rückgabewert: 0 Erfolg, 1 der Vorgang ist fehlgeschlagen, 2 ein Aufruffehler, 130 unterbrochen.</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>Optionen:</translation>
    </message>
    <message>
        <source>warning: %1</source>
        <translation>Warnung: %1</translation>
    </message>
    <message>
        <source>[y/N]</source>
        <translation>[j/N]</translation>
    </message>
    <message>
        <source>y|yes</source>
        <translation>j|ja</translation>
    </message>
    <message>
        <source>%1/s</source>
        <translation>%1/s</translation>
    </message>
    <message>
        <source>%1 left</source>
        <translation>noch %1</translation>
    </message>
    <message>
        <source>Cannot open %1 for writing</source>
        <translation>%1 kann nicht zum Schreiben geöffnet werden</translation>
    </message>
    <message>
        <source>Cannot write %1</source>
        <translation>%1 kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>Backup canceled</source>
        <translation>Sicherung abgebrochen</translation>
    </message>
    <message>
        <source>flash</source>
        <translation>Flash-Speicher</translation>
    </message>
    <message>
        <source>The sector at 0x%1 does not read back as written</source>
        <translation>Der Sektor bei 0x%1 liest sich nicht so zurück, wie er geschrieben wurde</translation>
    </message>
    <message>
        <source>Cannot write the record %1</source>
        <translation>Der Datensatz %1 kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>Cannot remove the record %1</source>
        <translation>Der Datensatz %1 kann nicht entfernt werden</translation>
    </message>
    <message>
        <source>Image %1 is in use by another program</source>
        <translation>Das Abbild %1 wird von einem anderen Programm verwendet</translation>
    </message>
    <message>
        <source>%1 holds %2 bytes, which is not a flash size</source>
        <translation>%1 enthält %2 Bytes, was keine Größe eines Flash-Speichers ist</translation>
    </message>
    <message>
        <source>%1 holds %2 bytes, not the %3 that --size asks for</source>
        <translation>%1 enthält %2 Bytes, nicht die %3, die --size verlangt</translation>
    </message>
    <message>
        <source>Image %1 does not exist (format --size BYTES makes a new one)</source>
        <translation>Das Abbild %1 gibt es nicht (format --size BYTES legt ein neues an)</translation>
    </message>
    <message>
        <source>Cannot write the image %1: %2</source>
        <translation>Das Abbild %1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>%1 is a file on the cartridge, not a folder</source>
        <translation>%1 ist auf dem Modul eine Datei, kein Ordner</translation>
    </message>
    <message>
        <source>%1 is a folder on the cartridge</source>
        <translation>%1 ist auf dem Modul ein Ordner</translation>
    </message>
    <message>
        <source>%1 exists already on the cartridge (--force replaces it)</source>
        <translation>%1 gibt es auf dem Modul bereits (--force ersetzt es)</translation>
    </message>
    <message>
        <source>Cannot replace %1: %2</source>
        <translation>%1 kann nicht ersetzt werden: %2</translation>
    </message>
    <message>
        <source>Path does not exist: %1</source>
        <translation>Pfad existiert nicht: %1</translation>
    </message>
    <message>
        <source>%1 is a folder (-r uploads folders)</source>
        <translation>%1 ist ein Ordner (-r lädt Ordner hoch)</translation>
    </message>
    <message>
        <source>%1 is not a folder on the cartridge</source>
        <translation>%1 ist auf dem Modul kein Ordner</translation>
    </message>
    <message>
        <source>Upload canceled</source>
        <translation>Hochladen abgebrochen</translation>
    </message>
    <message>
        <source>Two entries on the cartridge would be written to %1</source>
        <translation>Zwei Einträge des Moduls würden nach %1 geschrieben</translation>
    </message>
    <message>
        <source>Folders on the cartridge are nested too deeply: %1</source>
        <translation>Die Ordner auf dem Modul sind zu tief verschachtelt: %1</translation>
    </message>
    <message>
        <source>Cannot create directory %1</source>
        <translation>Ordner %1 kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>Unsafe name on the cartridge: %1</source>
        <translation>Unsicherer Name auf dem Modul: %1</translation>
    </message>
    <message>
        <source>%1 exists already (--force replaces it)</source>
        <translation>%1 gibt es bereits (--force ersetzt es)</translation>
    </message>
    <message>
        <source>Cannot remove existing file %1</source>
        <translation>Vorhandene Datei %1 kann nicht entfernt werden</translation>
    </message>
    <message>
        <source>%1 is not a folder</source>
        <translation>%1 ist kein Ordner</translation>
    </message>
    <message>
        <source>%1 is a folder (-r downloads folders)</source>
        <translation>%1 ist ein Ordner (-r lädt Ordner herunter)</translation>
    </message>
    <message>
        <source>Download canceled</source>
        <translation>Herunterladen abgebrochen</translation>
    </message>
    <message>
        <source>%1/ is not a folder: %1 is a file</source>
        <translation>%1/ ist kein Ordner: %1 ist eine Datei</translation>
    </message>
    <message>
        <source>%1 holds no volume laid out for this cartridge (%2 bytes of flash, volume at 0x%3). Write it anyway?</source>
        <translation>%1 enthält kein Volume, das zu diesem Modul passt (%2 Byte Flash, Volume bei 0x%3). Trotzdem schreiben?</translation>
    </message>
    <message>
        <source>unknown time</source>
        <translation>unbekannte Zeit</translation>
    </message>
    <message>
        <source>%1 MiB flash, volume at 0x%2</source>
        <translation>%1 MiB Flash, Volume bei 0x%2</translation>
    </message>
    <message>
        <source>damaged: it cannot be used</source>
        <translation>beschädigt: nicht verwendbar</translation>
    </message>
    <message>
        <source>%1; made by an earlier version, never applied</source>
        <translation>%1; von einer früheren Version angelegt, wird nie angewendet</translation>
    </message>
    <message>
        <source>%1 for %2; %3; %4 table sectors, %5 data sectors</source>
        <translation>%1 für %2; %3; %4 Tabellensektoren, %5 Datensektoren</translation>
    </message>
    <message>
        <source>%1 for %2; %3; restoring %4</source>
        <translation>%1 für %2; %3; stellt %4 wieder her</translation>
    </message>
    <message>
        <source>No unfinished changes or restores are recorded.</source>
        <translation>Es sind keine unvollendeten Änderungen oder Wiederherstellungen verzeichnet.</translation>
    </message>
    <message>
        <source>No record %1; 'flashkeep-cli journal' lists them</source>
        <translation>Kein Eintrag %1; 'flashkeep-cli journal' listet sie auf</translation>
    </message>
    <message>
        <source>Discard the record of an unfinished change (%1)? The change can then no longer be finished or undone.</source>
        <translation>Den Eintrag einer unvollendeten Änderung verwerfen (%1)? Die Änderung kann dann weder abgeschlossen noch rückgängig gemacht werden.</translation>
    </message>
    <message>
        <source>Discard the record of an interrupted restore (%1)? The flash may stay partly restored.</source>
        <translation>Den Eintrag einer unterbrochenen Wiederherstellung verwerfen (%1)? Der Flash bleibt dann womöglich teilweise wiederhergestellt.</translation>
    </message>
    <message>
        <source>Nothing discarded</source>
        <translation>Nichts verworfen</translation>
    </message>
    <message>
        <source>Discarded %1</source>
        <translation>%1 verworfen</translation>
    </message>
    <message>
        <source>%1; it was left alone ('flashkeep-cli journal' lists it).</source>
        <translation>%1; er wurde nicht angerührt ('flashkeep-cli journal' listet ihn auf).</translation>
    </message>
    <message>
        <source>A record of a restore from %1, started on %2 for %3, does not match this cartridge and was left alone ('flashkeep-cli journal' lists it).</source>
        <translation>Ein Eintrag einer Wiederherstellung aus %1, begonnen am %2 für %3, passt nicht zu diesem Modul und wurde nicht angerührt ('flashkeep-cli journal' listet ihn auf).</translation>
    </message>
    <message>
        <source>List or drop records of unfinished changes.</source>
        <translation>Einträge unvollendeter Änderungen auflisten oder verwerfen.</translation>
    </message>
    <message>
        <source>Lists the records of unfinished changes and interrupted restores kept on this computer, with when and for which cartridge each was made; a damaged record is marked so. --discard drops the record with the number the list shows (or the record's file), after a confirmation. Needs no cartridge.</source>
        <translation>Listet die auf diesem Computer gespeicherten Einträge unvollendeter Änderungen und unterbrochener Wiederherstellungen auf, jeweils mit Zeitpunkt und Modul; ein beschädigter Eintrag wird als solcher gekennzeichnet. --discard verwirft nach einer Rückfrage den Eintrag mit der angezeigten Nummer (oder der Datei des Eintrags). Braucht kein Modul.</translation>
    </message>
    <message>
        <source>Drop this record.</source>
        <translation>Diesen Eintrag verwerfen.</translation>
    </message>
    <message>
        <source>Show progress even when standard error is no terminal, one line per update.</source>
        <translation>Fortschritt auch anzeigen, wenn die Standardfehlerausgabe kein Terminal ist, eine Zeile je Schritt.</translation>
    </message>
    <message>
        <source>Exit status: 0 success, 1 the operation failed, 2 a usage error, 130 interrupted before anything was committed. A change that was past its point of no return when Ctrl+C came is finished and reported as done. A batch (put or get of several files) that is stopped half way lists the files that were completed on standard error and exits with 130.</source>
        <translation>Exit-Status: 0 Erfolg, 1 der Vorgang ist fehlgeschlagen, 2 ein Aufruffehler, 130 unterbrochen, bevor etwas übernommen wurde. Eine Änderung, die bei Strg+C schon über den Punkt ohne Umkehr hinaus war, wird abgeschlossen und als erledigt gemeldet. Ein Stapel (put oder get mehrerer Dateien), der auf halbem Weg angehalten wird, listet die fertigen Dateien auf der Standardfehlerausgabe auf und endet mit 130.</translation>
    </message>
    <message>
        <source>Names on the cartridge are shown with control characters (bytes below 0x20, 0x7F, U+0080 to U+009F) and bytes that are not UTF-8 as \xNN, one per byte, and a backslash as \\. Arguments that name entries on the cartridge take the same form; a backslash followed by anything else stands for itself. get -r skips (with a message, and exit status 1 at the end) entries whose names cannot be local names: ".", "..", names with / or \, control characters or bytes that are not UTF-8; get of one such file to a local name given in full works.</source>
        <translation>Namen auf dem Modul werden mit Steuerzeichen (Bytes unter 0x20, 0x7F, U+0080 bis U+009F) und Bytes, die kein UTF-8 sind, als \xNN angezeigt, eines je Byte, und ein Backslash als \\. Argumente, die Einträge auf dem Modul nennen, nehmen dieselbe Form an; ein Backslash vor etwas anderem steht für sich selbst. get -r überspringt (mit einer Meldung und am Ende Exit-Status 1) Einträge, deren Namen keine lokalen Namen sein können: ".", "..", Namen mit / oder \, Steuerzeichen oder Bytes, die kein UTF-8 sind; get einer solchen Datei auf einen vollständig angegebenen lokalen Namen funktioniert.</translation>
    </message>
    <message>
        <source>Cannot read the record %1</source>
        <translation>Der Eintrag %1 kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>The record %1 is damaged</source>
        <translation>Der Eintrag %1 ist beschädigt</translation>
    </message>
    <message>
        <source>The upload stopped after %1 of %2 files; on the cartridge now:</source>
        <translation>Das Hochladen wurde nach %1 von %2 Dateien angehalten; jetzt auf dem Modul:</translation>
    </message>
    <message>
        <source>Skipped %1: its name cannot be a local file name (give one in full with get)</source>
        <translation>%1 übersprungen: sein Name kann kein lokaler Dateiname sein (mit get einen vollständigen angeben)</translation>
    </message>
    <message>
        <source>Skipped %1: %2</source>
        <translation>%1 übersprungen: %2</translation>
    </message>
    <message>
        <source>%1 of %2 files could not be copied and were skipped</source>
        <translation>%1 von %2 Dateien konnten nicht kopiert werden und wurden übersprungen</translation>
    </message>
    <message>
        <source>Cannot create %1: the folder %2 does not exist</source>
        <translation>%1 kann nicht angelegt werden: Der Ordner %2 existiert nicht</translation>
    </message>
    <message>
        <source>%1 cannot be a local file name; give one in full</source>
        <translation>%1 kann kein lokaler Dateiname sein; geben Sie einen vollständigen an</translation>
    </message>
    <message>
        <source>The download stopped after %1 of %2 files; these are complete:</source>
        <translation>Das Herunterladen wurde nach %1 von %2 Dateien angehalten; diese sind vollständig:</translation>
    </message>
    <message>
        <source>Entries skipped for their names: %1</source>
        <translation>Wegen ihrer Namen übersprungene Einträge: %1</translation>
    </message>
    <message>
        <source>--salvage takes a folder and goes with --repair</source>
        <translation>--salvage erwartet einen Ordner und gehört zu --repair</translation>
    </message>
    <message>
        <source>The repair will make these changes:</source>
        <translation>Die Reparatur nimmt diese Änderungen vor:</translation>
    </message>
    <message>
        <source>  none beyond freeing unused space</source>
        <translation>  keine, außer ungenutzten Platz freizugeben</translation>
    </message>
    <message>
        <source>Files are cut or removed: --salvage DIR saves the readable sectors of every file to DIR first.</source>
        <translation>Dateien werden gekürzt oder entfernt: --salvage DIR sichert zuerst die lesbaren Sektoren jeder Datei in DIR.</translation>
    </message>
    <message>
        <source>Repair the volume as listed?</source>
        <translation>Das Volume wie aufgeführt reparieren?</translation>
    </message>
    <message>
        <source>Saved: %1</source>
        <translation>Gesichert: %1</translation>
    </message>
    <message>
        <source>Checks the volume. Exit status 0 when it is healthy, 1 with findings. --repair lists what it will copy, move and remove, asks, and keeps every readable byte: a sector two files share is copied for one of them, entries no path reaches go to /lost+found, the readable part of a broken file stays there as NAME.partial, and only what cannot be read at all is removed.</source>
        <translation>Prüft das Volume. Exit-Status 0, wenn es gesund ist, 1 bei Befunden. --repair führt auf, was kopiert, verschoben und entfernt wird, fragt nach und behält jedes lesbare Byte: ein Sektor, den zwei Dateien teilen, wird für eine von ihnen kopiert, Einträge, die kein Pfad erreicht, kommen nach /lost+found, der lesbare Teil einer beschädigten Datei bleibt dort als NAME.partial, und entfernt wird nur, was sich gar nicht lesen lässt.</translation>
    </message>
    <message>
        <source>Before repairing, save the readable sectors of every file to DIR under its volume path (for a volume whose map is lost; existing files are never replaced).</source>
        <translation>Vor der Reparatur die lesbaren Sektoren jeder Datei unter ihrem Volume-Pfad in DIR sichern (für ein Volume, dessen Map verloren ist; vorhandene Dateien werden nie ersetzt).</translation>
    </message>
    <message>
        <source>With --json, ls prints an array of {"path", "name", "type": "file" or "folder", "size"}; a name that is not UTF-8 comes as its shown form in path and name, with "escaped": true and its bytes in "name_hex". info and df print one object with the figures in bytes (keys in snake case: total_bytes, used_bytes, free_bytes, ...); check prints {"healthy", "findings": [{"path", "problem"}]} and after a repair "repair": [{"action", "path", "new_path", "text"}] (and "salvaged": the local files).</source>
        <translation>Mit --json gibt ls ein Array aus {"path", "name", "type": "file" oder "folder", "size"} aus; ein Name, der kein UTF-8 ist, kommt in path und name in seiner angezeigten Form, mit "escaped": true und seinen Bytes in "name_hex". info und df geben ein Objekt mit den Zahlen in Byte aus (Schlüssel in snake case: total_bytes, used_bytes, free_bytes, ...); check gibt {"healthy", "findings": [{"path", "problem"}]} aus und nach einer Reparatur "repair": [{"action", "path", "new_path", "text"}] (und "salvaged": die lokalen Dateien).</translation>
    </message>
    <message>
        <source>%1 (probable)</source>
        <translation>%1 (wahrscheinlich)</translation>
    </message>
    <message>
        <source>%1: not a ROM image</source>
        <translation>%1: kein ROM-Abbild</translation>
    </message>
    <message>
        <source>Boot chip: %1</source>
        <translation>Boot-Chip: %1</translation>
    </message>
    <message>
        <source>Check code: %1</source>
        <translation>Prüfcode: %1</translation>
    </message>
    <message>
        <source>Game code: %1 (%2, %3)</source>
        <translation>Spielcode: %1 (%2, %3)</translation>
    </message>
    <message>
        <source>Image name: %1</source>
        <translation>Abbildname: %1</translation>
    </message>
    <message>
        <source>Read whole files, for their MD5 and an exact match in the database.</source>
        <translation>Ganze Dateien lesen, für ihre MD5-Summe und einen genauen Treffer in der Datenbank.</translation>
    </message>
    <message>
        <source>Save type: %1</source>
        <translation>Speichertyp: %1</translation>
    </message>
    <message>
        <source>Show the game behind ROM images.</source>
        <translation>Das Spiel hinter ROM-Abbildern zeigen.</translation>
    </message>
    <message>
        <source>Shows what each ROM image PATH tells about itself (image name, game code, region, version, boot chip, whether its check code is right) and what the game database knows of it (title, save type). Reads the first megabyte of each file; --md5 reads it whole and looks it up exactly.</source>
        <translation>Zeigt, was jedes ROM-Abbild PATH über sich sagt (Abbildname, Spielcode, Region, Version, Boot-Chip, ob sein Prüfcode stimmt), und was die Spieldatenbank darüber weiß (Titel, Speichertyp). Liest das erste Megabyte jeder Datei; --md5 liest sie ganz und sucht sie genau.</translation>
    </message>
    <message>
        <source>The files are on this computer; no cartridge is needed.</source>
        <translation>Die Dateien liegen auf diesem Rechner; kein Modul nötig.</translation>
    </message>
    <message>
        <source>Title: %1</source>
        <translation>Titel: %1</translation>
    </message>
    <message>
        <source>Version: %1, libultra %2</source>
        <translation>Version: %1, libultra %2</translation>
    </message>
    <message>
        <source>Add the title and region of each ROM image (from its first sector and the game database).</source>
        <translation>Titel und Region jedes ROM-Abbilds hinzufügen (aus seinem ersten Sektor und der Spieldatenbank).</translation>
    </message>
    <message>
        <source>%1 holds folders nested deeper than the cartridge can hold</source>
        <translation>%1 enthält tiefer verschachtelte Ordner, als das Modul aufnehmen kann</translation>
    </message>
    <message>
        <source>%1 is a file on the cartridge, not a folder (--delete replaces it)</source>
        <translation>%1 ist auf dem Modul eine Datei, kein Ordner (--delete ersetzt sie)</translation>
    </message>
    <message>
        <source>%1 is a folder on the cartridge (--delete replaces it)</source>
        <translation>%1 ist auf dem Modul ein Ordner (--delete ersetzt ihn)</translation>
    </message>
    <message>
        <source>Make a folder on the cartridge hold what a local folder holds.</source>
        <translation>Einen Ordner auf dem Modul mit einem lokalen Ordner abgleichen.</translation>
    </message>
    <message>
        <source>Copies to the folder REMOTE (made when missing) every file and folder of the local folder LOCAL (without hidden files and links to folders) that is missing there or whose size differs; a file that is there is replaced, each in one change. Nothing else on the cartridge changes unless --delete is given. The whole sync is checked (names of at most 53 bytes, entries, folders, space, counting what is removed and replaced) before anything is written.</source>
        <translation>Kopiert in den Ordner ENTFERNT (der angelegt wird, wenn er fehlt) jede Datei und jeden Ordner des lokalen Ordners LOKAL (ohne versteckte Dateien und Verknüpfungen zu Ordnern), die dort fehlen oder deren Größe abweicht; eine vorhandene Datei wird ersetzt, jede in einer Änderung. Sonst ändert sich auf dem Modul nichts, außer mit --delete. Der ganze Abgleich wird geprüft (Namen von höchstens 53 Bytes, Einträge, Ordner, Platz, mit dem, was entfernt und ersetzt wird), bevor etwas geschrieben wird.</translation>
    </message>
    <message>
        <source>Remove what REMOTE holds beyond LOCAL, folders with everything in them, in one change before the copies; an entry of the other kind (a file where LOCAL has a folder, or the other way round) is replaced.</source>
        <translation>Entfernen, was ENTFERNT über LOKAL hinaus enthält, Ordner mit allem darin, in einer Änderung vor dem Kopieren; ein Eintrag der anderen Art (eine Datei, wo LOKAL einen Ordner hat, oder umgekehrt) wird ersetzt.</translation>
    </message>
    <message>
        <source>Copy a file of the same size, too, when its content differs: both files are read (a ROM image in the byte order the cartridge would store).</source>
        <translation>Auch eine Datei gleicher Größe kopieren, wenn ihr Inhalt abweicht: beide Dateien werden gelesen (ein ROM-Abbild in der Byte-Reihenfolge, die das Modul speichern würde).</translation>
    </message>
    <message>
        <source>Print the plan, one line each: + added, ~ replaced, - removed (with --json an array of {&quot;action&quot;, &quot;path&quot;, &quot;type&quot;, &quot;size&quot;}), and change nothing.</source>
        <translation>Den Plan ausgeben, eine Zeile je Schritt: + hinzugefügt, ~ ersetzt, - entfernt (mit --json ein Array aus {&quot;action&quot;, &quot;path&quot;, &quot;type&quot;, &quot;size&quot;}), und nichts ändern.</translation>
    </message>
    <message>
        <source>Store (and compare) ROM images in Z64 byte order: auto (files named .z64, .n64 or .v64), always or never.</source>
        <translation>ROM-Abbilder in der Byte-Reihenfolge Z64 speichern (und vergleichen): auto (Dateien namens .z64, .n64 oder .v64), always oder never.</translation>
    </message>
    <message>
        <source>Nothing to copy: %1 holds what %2 holds</source>
        <translation>Nichts zu kopieren: %1 enthält, was %2 enthält</translation>
    </message>
    <message>
        <source>The sync stopped after %1 of %2 changes</source>
        <translation>Der Abgleich wurde nach %1 von %2 Änderungen angehalten</translation>
    </message>
    <message>
        <source>Sync canceled</source>
        <translation>Abgleich abgebrochen</translation>
    </message>
    <message>
        <source>%1 belongs to the volume itself and cannot be replaced</source>
        <translation>%1 gehört zum Volume selbst und kann nicht ersetzt werden</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Manages the files on a Zephrin cartridge over USB or a network proxy.</source>
        <translation>Verwaltet die Dateien auf einem Zephrin-Modul über USB oder einen Netzwerk-Proxy.</translation>
    </message>
    <message>
        <source>Connect to the cartridge on USB at start.</source>
        <translation>Beim Start mit dem Modul an USB verbinden.</translation>
    </message>
    <message>
        <source>Connect to the proxy at HOST[:PORT] at start (port 6464 if none).</source>
        <translation>Beim Start mit dem Proxy unter HOST[:PORT] verbinden (Port 6464, wenn keiner angegeben ist).</translation>
    </message>
    <message>
        <source>Choose --usb or --remote, not both.</source>
        <translation>Entweder --usb oder --remote angeben, nicht beides.</translation>
    </message>
</context>
<context>
    <name>StatusPanel</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Stop the transfer after the current chunk</source>
        <translation>Die Übertragung nach dem aktuellen Block anhalten</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Getrennt</translation>
    </message>
    <message>
        <source>FW %1.%2</source>
        <translation>FW %1.%2</translation>
    </message>
    <message>
        <source>Free %1 bytes</source>
        <translation>Frei: %1 Bytes</translation>
    </message>
    <message>
        <source>%1 of %2 used · %3 entries and %4 folders free</source>
        <translation>%1 von %2 belegt · %3 Einträge und %4 Ordner frei</translation>
    </message>
    <message>
        <source>Used: %1 of %2
Free list entries: %3 of %4
Free folders: %5 of %6</source>
        <translation>Belegt: %1 von %2
Freie Listeneinträge: %3 von %4
Freie Ordner: %5 von %6</translation>
    </message>
    <message>
        <source>Reconnect</source>
        <translation>Neu verbinden</translation>
    </message>
    <message>
        <source>Connect again to the cartridge used last</source>
        <translation>Erneut mit dem zuletzt benutzten Modul verbinden</translation>
    </message>
</context>
<context>
    <name>PropertiesDialog</name>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Game database:</source>
        <translation>Spieledatenbank:</translation>
    </message>
    <message>
        <source>No entry for this image</source>
        <translation>Kein Eintrag für dieses Abbild</translation>
    </message>
    <message>
        <source>%1 (exact)</source>
        <translation>%1 (genau)</translation>
    </message>
    <message>
        <source>%1 (probable: %2 entries share this check code)</source>
        <translation>%1 (wahrscheinlich: %2 Einträge teilen diesen Prüfcode)</translation>
    </message>
    <message>
        <source>Save type:</source>
        <translation>Speicherart:</translation>
    </message>
    <message>
        <source>Players:</source>
        <translation>Spieler:</translation>
    </message>
    <message>
        <source>Rumble Pak</source>
        <translation>Rumble Pak</translation>
    </message>
    <message>
        <source>Controller Pak</source>
        <translation>Controller Pak</translation>
    </message>
    <message>
        <source>Transfer Pak</source>
        <translation>Transfer Pak</translation>
    </message>
    <message>
        <source>Accessories:</source>
        <translation>Zubehör:</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keines</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Location:</source>
        <translation>Ort:</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>Größe:</translation>
    </message>
    <message>
        <source>%1 (%2 bytes)</source>
        <translation>%1 (%2 Bytes)</translation>
    </message>
    <message>
        <source>Kind:</source>
        <translation>Art:</translation>
    </message>
    <message>
        <source>Not a ROM image</source>
        <translation>Kein ROM-Abbild</translation>
    </message>
    <message>
        <source>Title:</source>
        <translation>Titel:</translation>
    </message>
    <message>
        <source>Image name:</source>
        <translation>Name im Abbild:</translation>
    </message>
    <message>
        <source>Game code:</source>
        <translation>Spielcode:</translation>
    </message>
    <message>
        <source>Region:</source>
        <translation>Region:</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>libultra:</source>
        <translation>libultra:</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>Byte order:</source>
        <translation>Bytereihenfolge:</translation>
    </message>
    <message>
        <source>Clock rate:</source>
        <translation>Taktrate:</translation>
    </message>
    <message>
        <source>The console's default</source>
        <translation>Vorgabe der Konsole</translation>
    </message>
    <message>
        <source>Boot address:</source>
        <translation>Startadresse:</translation>
    </message>
    <message>
        <source>Boot chip:</source>
        <translation>Boot-Chip:</translation>
    </message>
    <message>
        <source>Check code:</source>
        <translation>Prüfcode:</translation>
    </message>
    <message>
        <source>Properties of %1</source>
        <translation>Eigenschaften von %1</translation>
    </message>
    <message>
        <source>Identify exactly</source>
        <translation>Genau erkennen</translation>
    </message>
    <message>
        <source>Reads the whole file from the cartridge and looks its MD5 up in the game database.</source>
        <translation>Liest die ganze Datei vom Modul und sucht ihre MD5 in der Spieledatenbank.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>MountAction</name>
    <message>
        <source>Mounting needs /dev/fuse, which this computer does not have.</source>
        <translation>Zum Einhängen wird /dev/fuse gebraucht, das dieser Computer nicht hat.</translation>
    </message>
    <message>
        <source>Mounting needs fusermount3 (package fuse3), which is not installed.</source>
        <translation>Zum Einhängen wird fusermount3 (Paket fuse3) gebraucht, das nicht installiert ist.</translation>
    </message>
    <message>
        <source>Mounting needs flashkeep-mount, which is not installed.</source>
        <translation>Zum Einhängen wird flashkeep-mount gebraucht, das nicht installiert ist.</translation>
    </message>
    <message>
        <source>This window holds the cartridge on USB, so it cannot be mounted beside it: disconnect, then run flashkeep-mount --usb.</source>
        <translation>Dieses Fenster hält das Modul an USB selbst, daher kann es nicht daneben eingehängt werden: Trennen Sie die Verbindung und führen Sie dann flashkeep-mount --usb aus.</translation>
    </message>
    <message>
        <source>Show the cartridge&apos;s files as a folder, for any program to use.</source>
        <translation>Die Dateien des Moduls als Ordner zeigen, für jedes Programm.</translation>
    </message>
    <message>
        <source>Mounting the cartridge at %1…</source>
        <translation>Das Modul wird unter %1 eingehängt…</translation>
    </message>
    <message>
        <source>Unmount Folder</source>
        <translation>Ordner aushängen</translation>
    </message>
    <message>
        <source>Unmount the cartridge&apos;s folder %1.</source>
        <translation>Den Ordner %1 des Moduls aushängen.</translation>
    </message>
    <message>
        <source>Unmounting %1…</source>
        <translation>%1 wird ausgehängt…</translation>
    </message>
    <message>
        <source>Mount the Cartridge at</source>
        <translation>Modul einhängen unter</translation>
    </message>
    <message>
        <source>Something is mounted at %1 already: choose another folder.</source>
        <translation>Unter %1 ist bereits etwas eingehängt: Wählen Sie einen anderen Ordner.</translation>
    </message>
    <message>
        <source>The cartridge is mounted at %1.</source>
        <translation>Das Modul ist unter %1 eingehängt.</translation>
    </message>
    <message>
        <source>The cartridge could not be mounted at %1: the folder did not appear in time.</source>
        <translation>Das Modul konnte nicht unter %1 eingehängt werden: Der Ordner ist nicht rechtzeitig erschienen.</translation>
    </message>
    <message>
        <source>The cartridge could not be mounted at %1.</source>
        <translation>Das Modul konnte nicht unter %1 eingehängt werden.</translation>
    </message>
    <message>
        <source>The folder %1 is unmounted.</source>
        <translation>Der Ordner %1 ist ausgehängt.</translation>
    </message>
</context>
<context>
    <name>UserMessages</name>
    <message>
        <source>The folder %1 could not be opened.</source>
        <translation>Der Ordner %1 konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>The folder %1 was not made.</source>
        <translation>Der Ordner %1 wurde nicht angelegt.</translation>
    </message>
    <message>
        <source>%1 was not renamed to %2.</source>
        <translation>%1 wurde nicht in %2 umbenannt.</translation>
    </message>
    <message>
        <source>%1 was not moved to %2.</source>
        <translation>%1 wurde nicht nach %2 verschoben.</translation>
    </message>
    <message>
        <source>%1 was not deleted.</source>
        <translation>%1 wurde nicht gelöscht.</translation>
    </message>
    <message numerus="yes">
        <source>None of the %n entries was deleted.</source>
        <translation>
            <numerusform>Der Eintrag wurde nicht gelöscht.</numerusform>
            <numerusform>Keiner der %n Einträge wurde gelöscht.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 was not uploaded.</source>
        <translation>%1 wurde nicht hochgeladen.</translation>
    </message>
    <message>
        <source>%1 was not downloaded.</source>
        <translation>%1 wurde nicht heruntergeladen.</translation>
    </message>
    <message>
        <source>%1 could not be read.</source>
        <translation>%1 konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The cartridge was not formatted.</source>
        <translation>Das Modul wurde nicht formatiert.</translation>
    </message>
    <message>
        <source>The volume on the cartridge could not be checked.</source>
        <translation>Das Volume auf dem Modul konnte nicht geprüft werden.</translation>
    </message>
    <message>
        <source>The volume on the cartridge was not repaired.</source>
        <translation>Das Volume auf dem Modul wurde nicht repariert.</translation>
    </message>
    <message>
        <source>The cartridge did not take the command.</source>
        <translation>Das Modul hat den Befehl nicht angenommen.</translation>
    </message>
    <message>
        <source>Could not connect to the cartridge over USB.</source>
        <translation>Keine Verbindung zum Modul über USB.</translation>
    </message>
    <message>
        <source>Could not connect to the cartridge at %1.</source>
        <translation>Keine Verbindung zum Modul unter %1.</translation>
    </message>
    <message>
        <source>The cartridge stopped answering.</source>
        <translation>Das Modul antwortet nicht mehr.</translation>
    </message>
    <message>
        <source>There is no folder %1 on the cartridge.</source>
        <translation>Auf dem Modul gibt es keinen Ordner %1.</translation>
    </message>
    <message>
        <source>The place it should go is not a folder it can go into.</source>
        <translation>Das Ziel ist kein Ordner, in den der Eintrag kann.</translation>
    </message>
    <message>
        <source>Either it or the folder %1 is not on the cartridge.</source>
        <translation>Der Eintrag oder der Ordner %1 ist nicht auf dem Modul.</translation>
    </message>
    <message>
        <source>It is no longer on the cartridge.</source>
        <translation>Der Eintrag ist nicht mehr auf dem Modul.</translation>
    </message>
    <message>
        <source>An entry called %1 already exists there.</source>
        <translation>Dort gibt es schon einen Eintrag namens %1.</translation>
    </message>
    <message>
        <source>The cartridge does not take the name %1.</source>
        <translation>Das Modul nimmt den Namen %1 nicht an.</translation>
    </message>
    <message>
        <source>The cartridge has no free entries left.</source>
        <translation>Das Modul hat keine freien Einträge mehr.</translation>
    </message>
    <message>
        <source>There is not enough free space on the cartridge.</source>
        <translation>Auf dem Modul ist nicht genug Platz frei.</translation>
    </message>
    <message>
        <source>All the folders the cartridge can hold are in use.</source>
        <translation>Alle Ordner, die das Modul fassen kann, sind belegt.</translation>
    </message>
    <message>
        <source>The folder is not empty.</source>
        <translation>Der Ordner ist nicht leer.</translation>
    </message>
    <message>
        <source>The cartridge refused the request.</source>
        <translation>Das Modul hat die Anfrage abgelehnt.</translation>
    </message>
</context>
</TS>
