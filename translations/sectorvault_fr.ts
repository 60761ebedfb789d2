<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="en_US">
<context>
    <name>FormatProgram</name>
    <message>
        <source>Formats the ROMFS volume of the cartridge behind a flashkeep-proxy at HOST:PORT: everything
on the volume is lost. HOST is an IPv4 address, an IPv6 address in brackets ([::1]:6464) or
a host name.
</source>
        <translation>Formate le volume ROMFS de la cartouche derrière un flashkeep-proxy à l’adresse HOST:PORT&#xa0;: tout
le contenu du volume est perdu. HOST est une adresse IPv4, une adresse IPv6 entre crochets
([::1]:6464) ou un nom d’hôte.
</translation>
    </message>
    <message>
        <source>Show this text.</source>
        <translation>Afficher ce texte.</translation>
    </message>
    <message>
        <source>Show the program&apos;s version.</source>
        <translation>Afficher la version du programme.</translation>
    </message>
    <message>
        <source>give the proxy&apos;s address</source>
        <translation>indiquez l’adresse du proxy</translation>
    </message>
    <message>
        <source>give exactly one address</source>
        <translation>indiquez une seule adresse</translation>
    </message>
    <message>
        <source>invalid address %1: %2</source>
        <translation>adresse non valide %1&#xa0;: %2</translation>
    </message>
    <message>
        <source>the volume at %1 is formatted</source>
        <translation>le volume à l’adresse %1 est formaté</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Mount as Folder…</source>
        <translation>Monter comme dossier…</translation>
    </message>
    <message>
        <source>F2</source>
        <translation>F2</translation>
    </message>
    <message>
        <source>Delete canceled</source>
        <translation>Suppression annulée</translation>
    </message>
    <message>
        <source>Uploaded 1 file, %1, in %2</source>
        <translation>1 fichier téléversé, %1, en %2</translation>
    </message>
    <message>
        <source>Downloaded 1 file, %1, in %2</source>
        <translation>1 fichier téléchargé, %1, en %2</translation>
    </message>
    <message>
        <source>Upload Folder…</source>
        <translation>Téléverser un dossier…</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Ouvrir</translation>
    </message>
    <message>
        <source>Select a folder to upload</source>
        <translation>Choisir un dossier à téléverser</translation>
    </message>
    <message>
        <source>The cartridge was told to restart.</source>
        <translation>La cartouche a reçu l’ordre de redémarrer.</translation>
    </message>
    <message>
        <source>The cartridge was told to restart into its bootloader.</source>
        <translation>La cartouche a reçu l’ordre de redémarrer dans son chargeur d’amorçage.</translation>
    </message>
    <message>
        <source>Deleting</source>
        <translation>Suppression</translation>
    </message>
    <message>
        <source>%1 belongs to the volume itself. Rename it anyway?</source>
        <translation>%1 fait partie du volume lui-même. Le renommer quand même ?</translation>
    </message>
    <message>
        <source>Check Volume</source>
        <translation>Vérifier le volume</translation>
    </message>
    <message>
        <source>No problems found.</source>
        <translation>Aucun problème trouvé.</translation>
    </message>
    <message>
        <source>Repair</source>
        <translation>Réparer</translation>
    </message>
    <message>
        <source>The volume was repaired.</source>
        <translation>Le volume a été réparé.</translation>
    </message>
    <message>
        <source>Unfinished Change</source>
        <translation>Modification inachevée</translation>
    </message>
    <message>
        <source>%1

Discard the record?</source>
        <translation>%1

Abandonner l’enregistrement ?</translation>
    </message>
    <message>
        <source>Flashkeep</source>
        <translation>Flashkeep</translation>
    </message>
    <message>
        <source>Path:</source>
        <translation>Chemin&#xa0;:</translation>
    </message>
    <message>
        <source>/</source>
        <translation>/</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>Remonter</translation>
    </message>
    <message>
        <source>Main Toolbar</source>
        <translation>Barre d’outils principale</translation>
    </message>
    <message>
        <source>Connect USB</source>
        <translation>Connecter en USB</translation>
    </message>
    <message>
        <source>Connect Remote</source>
        <translation>Connecter via le réseau</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Déconnecter</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Actualiser</translation>
    </message>
    <message>
        <source>F5</source>
        <translation>F5</translation>
    </message>
    <message>
        <source>Upload</source>
        <translation>Téléverser</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Télécharger</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Del</source>
        <translation>Del</translation>
    </message>
    <message>
        <source>New Folder</source>
        <translation>Nouveau dossier</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Renommer</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Formater</translation>
    </message>
    <message>
        <source>How to Use</source>
        <translation>Mode d’emploi</translation>
    </message>
    <message>
        <source>Reboot</source>
        <translation>Redémarrer</translation>
    </message>
    <message>
        <source>Bootloader</source>
        <translation>Bootloader</translation>
    </message>
    <message>
        <source>Icon View</source>
        <translation>Vue en icônes</translation>
    </message>
    <message>
        <source>List View</source>
        <translation>Vue en liste</translation>
    </message>
    <message>
        <source>About</source>
        <translation>À propos de Flashkeep</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <translation>Ctrl+Q</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Fichier</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>É&amp;dition</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>&amp;Outils</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>Affic&amp;hage</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Aide</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Please connect to a device first.</source>
        <translation>Veuillez d’abord vous connecter à un appareil.</translation>
    </message>
    <message>
        <source>Remote Address</source>
        <translation>Adresse réseau</translation>
    </message>
    <message>
        <source>Enter host and port (host:port):</source>
        <translation>Saisissez l’hôte et le port (hôte:port)&#xa0;:</translation>
    </message>
    <message>
        <source>Address must be in host:port format.</source>
        <translation>L’adresse doit être au format hôte:port.</translation>
    </message>
    <message>
        <source>Invalid host or port.</source>
        <translation>Hôte ou port non valide.</translation>
    </message>
    <message>
        <source>Invalid IP address.</source>
        <translation>Adresse IP non valide.</translation>
    </message>
    <message>
        <source>Switch to bootloader mode?</source>
        <translation>Passer en mode bootloader&#xa0;?</translation>
    </message>
    <message>
        <source>This will erase the entire cartridge. Continue?</source>
        <translation>Cette opération efface toute la cartouche. Continuer&#xa0;?</translation>
    </message>
    <message>
        <source>Folder name:</source>
        <translation>Nom du dossier&#xa0;:</translation>
    </message>
    <message>
        <source>Select a single entry to rename</source>
        <translation>Sélectionnez une seule entrée à renommer</translation>
    </message>
    <message>
        <source>New name:</source>
        <translation>Nouveau nom&#xa0;:</translation>
    </message>
    <message>
        <source>&lt;center&gt;&lt;b&gt;Flashkeep&lt;/b&gt;&lt;/center&gt;&lt;br/&gt;&lt;center&gt;Version %1&lt;/center&gt;&lt;br/&gt;&lt;center&gt;&lt;a href=&quot;%2&quot;&gt;%2&lt;/a&gt;&lt;/center&gt;</source>
        <translation>&lt;center&gt;&lt;b&gt;Flashkeep&lt;/b&gt;&lt;/center&gt;&lt;br/&gt;&lt;center&gt;Version %1&lt;/center&gt;&lt;br/&gt;&lt;center&gt;&lt;a href=&quot;%2&quot;&gt;%2&lt;/a&gt;&lt;/center&gt;</translation>
    </message>
    <message>
        <source>Licensed under the GNU General Public License, version 3 or later.</source>
        <translation>Distribué sous la licence publique générale GNU, version 3 ou ultérieure.</translation>
    </message>
    <message>
        <source>About Flashkeep</source>
        <translation>À propos de Flashkeep</translation>
    </message>
    <message>
        <source>&lt;b&gt;Flashkeep&lt;/b&gt; lets you manage the files stored on your Zephrin.&lt;br/&gt;&lt;br/&gt;&lt;b&gt;Main features:&lt;/b&gt;&lt;ul&gt;&lt;li&gt;Browse the cartridge contents as a list or icon grid&lt;/li&gt;&lt;li&gt;Upload files to the cart and download them back to your computer&lt;/li&gt;&lt;li&gt;Delete, rename, create folders, and format the ROMFS volume&lt;/li&gt;&lt;li&gt;Drag &amp; drop files between the app and your file manager&lt;/li&gt;&lt;/ul&gt;Use the File/Tools menus or the item context menu to perform actions.</source>
        <translation>&lt;b&gt;Flashkeep&lt;/b&gt; vous permet de gérer les fichiers enregistrés sur votre Zephrin.&lt;br/&gt;&lt;br/&gt;&lt;b&gt;Fonctions principales&#xa0;:&lt;/b&gt;&lt;ul&gt;&lt;li&gt;Parcourir le contenu de la cartouche sous forme de liste ou de grille d’icônes&lt;/li&gt;&lt;li&gt;Téléverser des fichiers vers la cartouche et les télécharger à nouveau sur votre ordinateur&lt;/li&gt;&lt;li&gt;Supprimer, renommer, créer des dossiers et formater le volume ROMFS&lt;/li&gt;&lt;li&gt;Glisser-déposer des fichiers entre l’application et votre gestionnaire de fichiers&lt;/li&gt;&lt;/ul&gt;Les commandes se trouvent dans les menus Fichier et Outils ainsi que dans le menu contextuel des éléments.</translation>
    </message>
    <message>
        <source> | %1/%2</source>
        <translation> | %1/%2</translation>
    </message>
    <message>
        <source> | Total %1</source>
        <translation> | Total %1</translation>
    </message>
    <message>
        <source> | ETA %1</source>
        <translation> | Restant %1</translation>
    </message>
    <message>
        <source>--:--</source>
        <translation>--:--</translation>
    </message>
    <message>
        <source>Uploading</source>
        <translation>Téléversement</translation>
    </message>
    <message>
        <source>Path does not exist: %1</source>
        <translation>Le chemin n’existe pas&#xa0;: %1</translation>
    </message>
    <message>
        <source>Upload canceled</source>
        <translation>Téléversement annulé</translation>
    </message>
    <message>
        <source>Fix ROM byte order?</source>
        <translation>Corriger l’ordre des octets de la ROM&#xa0;?</translation>
    </message>
    <message>
        <source>File %1 appears to be a ROM. Convert to Z64 before uploading?</source>
        <translation>Le fichier %1 semble être une ROM. Le convertir en Z64 avant de le téléverser&#xa0;?</translation>
    </message>
    <message>
        <source>Fix ROM</source>
        <translation>Corriger la ROM</translation>
    </message>
    <message>
        <source>Leave As-Is</source>
        <translation>Laisser tel quel</translation>
    </message>
    <message>
        <source>Don&apos;t ask again</source>
        <translation>Ne plus demander</translation>
    </message>
    <message>
        <source>Select at least one file</source>
        <translation>Sélectionnez au moins un fichier</translation>
    </message>
    <message>
        <source>Select destination</source>
        <translation>Choisir la destination</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Téléchargement</translation>
    </message>
    <message>
        <source>Cannot create directory %1</source>
        <translation>Impossible de créer le dossier %1</translation>
    </message>
    <message>
        <source>Download canceled</source>
        <translation>Téléchargement annulé</translation>
    </message>
    <message>
        <source>Cannot remove existing file %1</source>
        <translation>Impossible de supprimer le fichier existant %1</translation>
    </message>
    <message>
        <source>Overwrite File?</source>
        <translation>Écraser le fichier&#xa0;?</translation>
    </message>
    <message>
        <source>File %1 already exists. Overwrite it?</source>
        <translation>Le fichier %1 existe déjà. L’écraser&#xa0;?</translation>
    </message>
    <message>
        <source>Unsafe name on the cartridge: %1</source>
        <translation>Nom non sûr sur la cartouche&#xa0;: %1</translation>
    </message>
    <message>
        <source>Folders on the cartridge are nested too deeply: %1</source>
        <translation>Les dossiers de la cartouche sont trop profondément imbriqués&#xa0;: %1</translation>
    </message>
    <message>
        <source>Repair the volume? Only space no entry uses is freed.</source>
        <translation>Réparer le volume&#xa0;? Seul l’espace qu’aucune entrée n’utilise est libéré.</translation>
    </message>
    <message>
        <source>Repair the volume? It will:
%1</source>
        <translation>Réparer le volume&#xa0;? La réparation va&#xa0;:
%1</translation>
    </message>
    <message>
        <source>Save Files First</source>
        <translation>Sauvegarder d’abord les fichiers</translation>
    </message>
    <message>
        <source>The repair cuts or removes files whose sectors cannot all be followed. Save the readable sectors of every file to a folder on this computer first?</source>
        <translation>La réparation tronque ou supprime des fichiers dont les secteurs ne peuvent pas tous être suivis. Sauvegarder d’abord les secteurs lisibles de chaque fichier dans un dossier de cet ordinateur&#xa0;?</translation>
    </message>
    <message>
        <source>Save Files To</source>
        <translation>Sauvegarder les fichiers dans</translation>
    </message>
    <message>
        <source>Saved in %1:
%2</source>
        <translation>Sauvegardé dans %1&#xa0;:
%2</translation>
    </message>
    <message>
        <source>The volume was repaired:
%1</source>
        <translation>Le volume a été réparé&#xa0;:
%1</translation>
    </message>
    <message>
        <source>Another operation is running: wait for it to end, or press Cancel.</source>
        <translation>Une autre opération est en cours : attendez qu’elle se termine ou appuyez sur Annuler.</translation>
    </message>
    <message numerus="yes">
        <source>Delete the folder %1 and the %n entries in it?</source>
        <translation>
            <numerusform>Supprimer le dossier %1 et l’entrée qu’il contient (%n) ?</numerusform>
            <numerusform>Supprimer le dossier %1 et les %n entrées qu’il contient ?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete %n selected entries?</source>
        <translation>
            <numerusform>Supprimer %n entrée sélectionnée ?</numerusform>
            <numerusform>Supprimer %n entrées sélectionnées ?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Uploaded %n files, %1, in %2</source>
        <translation>
            <numerusform>%n fichier téléversé, %1, en %2</numerusform>
            <numerusform>%n fichiers téléversés, %1, en %2</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Downloaded %n files, %1, in %2</source>
        <translation>
            <numerusform>%n fichier téléchargé, %1, en %2</numerusform>
            <numerusform>%n fichiers téléchargés, %1, en %2</numerusform>
        </translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>Propriétés</translation>
    </message>
    <message>
        <source>The game behind the selected ROM image: its header, boot chip, check code and database entry</source>
        <translation>Le jeu derrière l’image ROM choisie : en-tête, puce de démarrage, code de contrôle et entrée de la base</translation>
    </message>
    <message>
        <source>Alt+Return</source>
        <translation>Alt+Return</translation>
    </message>
    <message>
        <source>Reading %1</source>
        <translation>Lecture de %1</translation>
    </message>
    <message>
        <source>Identifying %1</source>
        <translation>Identification de %1</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1 : %2</translation>
    </message>
    <message>
        <source>Check Volume…</source>
        <translation>Vérifier le volume…</translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation>Paramètres…</translation>
    </message>
    <message>
        <source>Select files to upload</source>
        <translation>Sélectionnez les fichiers à téléverser</translation>
    </message>
    <message>
        <source>Delete the folder %1 and the entry in it?</source>
        <translation>Supprimer le dossier %1 et l’entrée qu’il contient ?</translation>
    </message>
    <message>
        <source>Delete %1?</source>
        <translation>Supprimer %1 ?</translation>
    </message>
    <message>
        <source>The volume's own entries (firmware, list and map) were left out.</source>
        <translation>Les entrées propres au volume (micrologiciel, liste et carte) ont été laissées de côté.</translation>
    </message>
    <message>
        <source>%1 is a file on the cartridge, not a folder</source>
        <translation>%1 est un fichier sur la cartouche, pas un dossier</translation>
    </message>
    <message>
        <source>%1 is a folder on the cartridge</source>
        <translation>%1 est un dossier sur la cartouche</translation>
    </message>
    <message>
        <source>1 file already exists on the cartridge.</source>
        <translation>1 fichier existe déjà sur la cartouche.</translation>
    </message>
    <message numerus="yes">
        <source>%n files already exist on the cartridge.</source>
        <translation>
            <numerusform>%n fichier existe déjà sur la cartouche.</numerusform>
            <numerusform>%n fichiers existent déjà sur la cartouche.</numerusform>
        </translation>
    </message>
    <message>
        <source>Replace %1?</source>
        <translation>Remplacer %1&#xa0;?</translation>
    </message>
    <message>
        <source>Replace Files?</source>
        <translation>Remplacer les fichiers&#xa0;?</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Remplacer</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Ignorer</translation>
    </message>
    <message>
        <source>Apply to all</source>
        <translation>Appliquer à tous</translation>
    </message>
    <message>
        <source>1 file could not be read and was skipped:</source>
        <translation>1 fichier n’a pas pu être lu et a été ignoré&#xa0;:</translation>
    </message>
    <message numerus="yes">
        <source>%n files could not be read and were skipped:</source>
        <translation>
            <numerusform>%n fichier n’a pas pu être lu et a été ignoré&#xa0;:</numerusform>
            <numerusform>%n fichiers n’ont pas pu être lus et ont été ignorés&#xa0;:</numerusform>
        </translation>
    </message>
    <message>
        <source> | file %1 of %2</source>
        <translation> | fichier %1 sur %2</translation>
    </message>
</context>
<context>
    <name>RomfsDevice</name>
    <message>
        <source>transport failure</source>
        <translation>échec de la liaison</translation>
    </message>
    <message>
        <source>an earlier change is not finished yet (%1)</source>
        <translation>une modification précédente n&apos;est pas encore terminée (%1)</translation>
    </message>
    <message>
        <source>the tables as on flash are not known</source>
        <translation>les tables telles qu&apos;elles sont sur la flash ne sont pas connues</translation>
    </message>
    <message>
        <source>A record of an unfinished change, %1, is damaged and cannot be used (%2). It was left alone.</source>
        <translation>Un enregistrement d&apos;une modification inachevée, %1, est endommagé et ne peut pas être utilisé (%2). Il a été laissé tel quel.</translation>
    </message>
    <message>
        <source>A record of an unfinished change, %1, was made by an earlier version of Flashkeep that did not record its data, so it is not applied. It was left alone.</source>
        <translation>Un enregistrement d&apos;une modification inachevée, %1, a été fait par une version antérieure de Flashkeep qui n&apos;enregistrait pas ses données ; il n&apos;est donc pas appliqué. Il a été laissé tel quel.</translation>
    </message>
    <message>
        <source>A record of an unfinished change made on %1 for %2 (%3) does not match this cartridge and was not applied.</source>
        <translation>Un enregistrement d&apos;une modification inachevée fait le %1 pour %2 (%3) ne correspond pas à cette cartouche et n&apos;a pas été appliqué.</translation>
    </message>
    <message>
        <source>The last change to the cartridge was interrupted and could not be completed yet: %1</source>
        <translation>La dernière modification de la cartouche a été interrompue et n&apos;a pas encore pu être terminée : %1</translation>
    </message>
    <message>
        <source>The last change to the cartridge was interrupted and has now been completed.</source>
        <translation>La dernière modification de la cartouche a été interrompue et vient d&apos;être terminée.</translation>
    </message>
    <message>
        <source>The last change to the cartridge was interrupted and has been undone.</source>
        <translation>La dernière modification de la cartouche a été interrompue et a été annulée.</translation>
    </message>
    <message>
        <source>Cannot connect to ROMFS proxy at %1:%2 (%3)</source>
        <translation>Impossible de se connecter au proxy ROMFS à %1:%2 (%3)</translation>
    </message>
    <message>
        <source>Remote channel is not connected</source>
        <translation>Le canal distant n&apos;est pas connecté</translation>
    </message>
    <message>
        <source>TCP write error</source>
        <translation>Erreur d&apos;écriture TCP</translation>
    </message>
    <message>
        <source>TCP read error</source>
        <translation>Erreur de lecture TCP</translation>
    </message>
    <message>
        <source>Remote command failed (0x%1)</source>
        <translation>Échec de la commande distante (0x%1)</translation>
    </message>
    <message>
        <source>The proxy could not flush its image</source>
        <translation>Le proxy n&apos;a pas pu vider son image sur le disque</translation>
    </message>
    <message>
        <source>Remote erase command failed</source>
        <translation>Échec de la commande d&apos;effacement distante</translation>
    </message>
    <message>
        <source>Remote write command failed</source>
        <translation>Échec de la commande d&apos;écriture distante</translation>
    </message>
    <message>
        <source>No active transport</source>
        <translation>Aucune liaison active</translation>
    </message>
    <message>
        <source>The name is too long for the cartridge (%1 bytes, at most %2): %3</source>
        <translation>Le nom est trop long pour la cartouche (%1 octets, au plus %2) : %3</translation>
    </message>
    <message>
        <source>The cartridge has 1 free entry; this upload needs %1.</source>
        <translation>La cartouche a 1 entrée libre ; ce téléversement en demande %1.</translation>
    </message>
    <message numerus="yes">
        <source>The cartridge has %n free entries; this upload needs %1.</source>
        <translation>
            <numerusform>La cartouche a %n entrée libre ; ce téléversement en demande %1.</numerusform>
            <numerusform>La cartouche a %n entrées libres ; ce téléversement en demande %1.</numerusform>
        </translation>
    </message>
    <message>
        <source>The cartridge holds at most 1 folder; this upload needs %1 more than are free.</source>
        <translation>La cartouche contient au plus 1 dossier ; ce téléversement en demande %1 de plus que ceux qui sont libres.</translation>
    </message>
    <message numerus="yes">
        <source>The cartridge holds at most %n folders; this upload needs %1 more than are free.</source>
        <translation>
            <numerusform>La cartouche contient au plus %n dossier ; ce téléversement en demande %1 de plus que ceux qui sont libres.</numerusform>
            <numerusform>La cartouche contient au plus %n dossiers ; ce téléversement en demande %1 de plus que ceux qui sont libres.</numerusform>
        </translation>
    </message>
    <message>
        <source>Not enough free space: this upload needs %1, %2 are free.</source>
        <translation>Espace libre insuffisant : ce téléversement demande %1, %2 sont libres.</translation>
    </message>
    <message>
        <source>Cannot open %1: %2</source>
        <translation>Impossible d&apos;ouvrir %1 : %2</translation>
    </message>
    <message>
        <source>List failed: %1</source>
        <translation>Échec du listage : %1</translation>
    </message>
    <message>
        <source>mkdir failed: %1</source>
        <translation>Échec de la création du dossier : %1</translation>
    </message>
    <message>
        <source>rmdir failed: %1</source>
        <translation>Échec de la suppression du dossier : %1</translation>
    </message>
    <message>
        <source>Cannot remove %1, left by an interrupted replace: %2</source>
        <translation>Impossible de supprimer %1, laissé par un remplacement interrompu : %2</translation>
    </message>
    <message>
        <source>Removed %1, left on the cartridge by an earlier version when replacing a file was interrupted.</source>
        <translation>%1 supprimé : une version antérieure l’avait laissé sur la cartouche lorsque le remplacement d’un fichier a été interrompu.</translation>
    </message>
    <message>
        <source>Delete failed: %1</source>
        <translation>Échec de la suppression : %1</translation>
    </message>
    <message>
        <source>rename failed: %1</source>
        <translation>Échec du renommage : %1</translation>
    </message>
    <message>
        <source>Deleting %1</source>
        <translation>Suppression de %1</translation>
    </message>
    <message>
        <source>Delete failed for %1: %2</source>
        <translation>Échec de la suppression de %1 : %2</translation>
    </message>
    <message>
        <source>Delete canceled</source>
        <translation>Suppression annulée</translation>
    </message>
    <message>
        <source>Writing to the cartridge failed</source>
        <translation>Échec de l&apos;écriture sur la cartouche</translation>
    </message>
    <message>
        <source>%1. The change is kept on this computer and will be completed the next time the cartridge is reached (or undone, if its data is not there).</source>
        <translation>%1. La modification est conservée sur cet ordinateur et sera terminée la prochaine fois que la cartouche sera jointe (ou annulée, si ses données n&apos;y sont pas).</translation>
    </message>
    <message>
        <source>Cannot start ROMFS</source>
        <translation>Impossible de démarrer ROMFS</translation>
    </message>
    <message>
        <source>The volume on the cartridge is damaged; run Check Volume to see what is wrong.</source>
        <translation>Le volume de la cartouche est endommagé ; lancez « Vérifier le volume » pour voir ce qui ne va pas.</translation>
    </message>
    <message>
        <source>No error</source>
        <translation>Aucune erreur</translation>
    </message>
    <message>
        <source>No io buffer</source>
        <translation>Pas de tampon d&apos;E/S</translation>
    </message>
    <message>
        <source>No list entry</source>
        <translation>Aucune entrée de ce nom</translation>
    </message>
    <message>
        <source>No free list entries</source>
        <translation>Aucune entrée libre</translation>
    </message>
    <message>
        <source>No free space</source>
        <translation>Pas d&apos;espace libre</translation>
    </message>
    <message>
        <source>File exists</source>
        <translation>Le fichier existe</translation>
    </message>
    <message>
        <source>File data too long</source>
        <translation>Données du fichier trop longues</translation>
    </message>
    <message>
        <source>Buffer too small</source>
        <translation>Tampon trop petit</translation>
    </message>
    <message>
        <source>End of file</source>
        <translation>Fin de fichier</translation>
    </message>
    <message>
        <source>Operation error</source>
        <translation>Erreur d&apos;opération</translation>
    </message>
    <message>
        <source>Directory limit reached</source>
        <translation>Nombre maximal de dossiers atteint</translation>
    </message>
    <message>
        <source>Invalid directory</source>
        <translation>Dossier non valide</translation>
    </message>
    <message>
        <source>Directory not empty</source>
        <translation>Le dossier n&apos;est pas vide</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Inconnu</translation>
    </message>
    <message>
        <source>Local file does not exist: %1</source>
        <translation>Le fichier local n&apos;existe pas : %1</translation>
    </message>
    <message>
        <source>Cannot open %1 for reading</source>
        <translation>Impossible d&apos;ouvrir %1 en lecture</translation>
    </message>
    <message>
        <source>Cannot read %1</source>
        <translation>Impossible de lire %1</translation>
    </message>
    <message>
        <source>Write failed: %1</source>
        <translation>Échec de l&apos;écriture : %1</translation>
    </message>
    <message>
        <source>ROMFS create failed: %1</source>
        <translation>Échec de la création dans ROMFS : %1</translation>
    </message>
    <message>
        <source>Uploading %1</source>
        <translation>Téléversement de %1</translation>
    </message>
    <message>
        <source> (%1)</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>Upload canceled</source>
        <translation>Téléversement annulé</translation>
    </message>
    <message>
        <source>Unable to close remote file</source>
        <translation>Impossible de fermer le fichier distant</translation>
    </message>
    <message>
        <source>Verify failed: %1 does not read back as written</source>
        <translation>Échec de la vérification : %1 ne se relit pas tel qu&apos;il a été écrit</translation>
    </message>
    <message>
        <source>Verifying %1</source>
        <translation>Vérification de %1</translation>
    </message>
    <message>
        <source>Cannot open %1 for writing</source>
        <translation>Impossible d&apos;ouvrir %1 en écriture</translation>
    </message>
    <message>
        <source>Downloading %1</source>
        <translation>Téléchargement de %1</translation>
    </message>
    <message>
        <source>Cannot write %1</source>
        <translation>Impossible d&apos;écrire %1</translation>
    </message>
    <message>
        <source>Download canceled</source>
        <translation>Téléchargement annulé</translation>
    </message>
    <message>
        <source>Read failed: %1</source>
        <translation>Échec de la lecture : %1</translation>
    </message>
    <message>
        <source>The cartridge holds no ROMFS volume; format it to create one.</source>
        <translation>La cartouche ne contient aucun volume ROMFS ; formatez-la pour en créer un.</translation>
    </message>
    <message>
        <source>The volume&apos;s own areas (firmware, list and map) are not as formatting laid them out.</source>
        <translation>Les zones propres au volume (micrologiciel, liste et table) ne sont pas telles que le formatage les a disposées.</translation>
    </message>
    <message>
        <source>%1: its sectors lead outside the data area.</source>
        <translation>%1 : ses secteurs mènent hors de la zone de données.</translation>
    </message>
    <message>
        <source>%1: its sectors run in a loop.</source>
        <translation>%1 : ses secteurs tournent en boucle.</translation>
    </message>
    <message>
        <source>%1: holds fewer sectors than its size needs.</source>
        <translation>%1 : contient moins de secteurs que sa taille n&apos;en demande.</translation>
    </message>
    <message>
        <source>%1: holds more sectors than its size needs.</source>
        <translation>%1 : contient plus de secteurs que sa taille n&apos;en demande.</translation>
    </message>
    <message>
        <source>%1: shares sector %2 with %3.</source>
        <translation>%1 : partage le secteur %2 avec %3.</translation>
    </message>
    <message>
        <source>%1 (deleted) still claims sectors of %2.</source>
        <translation>%1 (supprimé) réclame encore des secteurs de %2.</translation>
    </message>
    <message>
        <source>%1: uses the same folder number as %2.</source>
        <translation>%1 : utilise le même numéro de dossier que %2.</translation>
    </message>
    <message>
        <source>%1: has no valid folder number.</source>
        <translation>%1 : n&apos;a pas de numéro de dossier valide.</translation>
    </message>
    <message>
        <source>%1: its folder does not exist.</source>
        <translation>%1 : son dossier n&apos;existe pas.</translation>
    </message>
    <message>
        <source>%1: is a folder inside itself.</source>
        <translation>%1 : est un dossier à l&apos;intérieur de lui-même.</translation>
    </message>
    <message>
        <source>%1: has a name that no path can reach.</source>
        <translation>%1 : a un nom qu&apos;aucun chemin n&apos;atteint.</translation>
    </message>
    <message>
        <source>Deleted entries hold %1 that can be freed.</source>
        <translation>Des entrées supprimées occupent %1 qui peuvent être libérés.</translation>
    </message>
    <message>
        <source>%1 in 1 sector belongs to no entry (leaked).</source>
        <translation>%1 dans 1 secteur n&apos;appartiennent à aucune entrée (perdus).</translation>
    </message>
    <message numerus="yes">
        <source>%1 in %n sectors belong to no entry (leaked).</source>
        <translation>
            <numerusform>%1 dans %n secteur n&apos;appartiennent à aucune entrée (perdus).</numerusform>
            <numerusform>%1 dans %n secteurs n&apos;appartiennent à aucune entrée (perdus).</numerusform>
        </translation>
    </message>
    <message>
        <source>Unknown finding %1</source>
        <translation>Constat inconnu %1</translation>
    </message>
    <message>
        <source>%1: made for the entries no path reaches.</source>
        <translation>%1 : créé pour les entrées qu&apos;aucun chemin n&apos;atteint.</translation>
    </message>
    <message>
        <source>%1: 1 sector from sector %2 that another file keeps is copied to a free sector from sector %3.</source>
        <translation>%1 : 1 secteur à partir du secteur %2, qu&apos;un autre fichier garde, est copié dans un secteur libre à partir du secteur %3.</translation>
    </message>
    <message numerus="yes">
        <source>%1: %n sectors from sector %2 that another file keeps are copied to free sectors from sector %3.</source>
        <translation>
            <numerusform>%1 : %n secteur à partir du secteur %2, qu&apos;un autre fichier garde, est copié dans un secteur libre à partir du secteur %3.</numerusform>
            <numerusform>%1 : %n secteurs à partir du secteur %2, qu&apos;un autre fichier garde, sont copiés dans des secteurs libres à partir du secteur %3.</numerusform>
        </translation>
    </message>
    <message>
        <source> It becomes %1.</source>
        <translation> Il devient %1.</translation>
    </message>
    <message>
        <source>%1: moved to %2.</source>
        <translation>%1 : déplacé vers %2.</translation>
    </message>
    <message>
        <source>%1: its sectors break off after sector %2; the %3 read up to there are kept as %4.</source>
        <translation>%1 : ses secteurs s&apos;interrompent après le secteur %2 ; les %3 lus jusque-là sont gardés sous %4.</translation>
    </message>
    <message>
        <source>%1: no free sector to copy the 1 sector it shares; it stays as it is.</source>
        <translation>%1 : aucun secteur libre pour copier le secteur qu&apos;il partage ; il reste tel quel.</translation>
    </message>
    <message numerus="yes">
        <source>%1: not enough free sectors to copy the %n sectors it shares; it stays as it is.</source>
        <translation>
            <numerusform>%1 : pas assez de secteurs libres pour copier le %n secteur qu&apos;il partage ; il reste tel quel.</numerusform>
            <numerusform>%1 : pas assez de secteurs libres pour copier les %n secteurs qu&apos;il partage ; il reste tel quel.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1: removed, as nothing of it can be read (%2)</source>
        <translation>%1 : supprimé, car rien n&apos;en est lisible (%2)</translation>
    </message>
    <message>
        <source>%1: removed.</source>
        <translation>%1 : supprimé.</translation>
    </message>
    <message>
        <source>The volume changed since its repair was planned; nothing was repaired. Check it again.</source>
        <translation>Le volume a changé depuis que sa réparation a été planifiée ; rien n&apos;a été réparé. Vérifiez-le de nouveau.</translation>
    </message>
    <message>
        <source>Repair failed</source>
        <translation>Échec de la réparation</translation>
    </message>
    <message>
        <source>Cannot make the folder %1</source>
        <translation>Impossible de créer le dossier %1</translation>
    </message>
    <message>
        <source>Saving canceled</source>
        <translation>Sauvegarde annulée</translation>
    </message>
    <message>
        <source>Cannot make the folder for %1</source>
        <translation>Impossible de créer le dossier de %1</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>Impossible d&apos;écrire %1 : %2</translation>
    </message>
    <message>
        <source>Saving %1</source>
        <translation>Sauvegarde de %1</translation>
    </message>
    <message>
        <source>Read failed for %1</source>
        <translation>Échec de la lecture de %1</translation>
    </message>
    <message>
        <source>Format failed</source>
        <translation>Échec du formatage</translation>
    </message>
    <message>
        <source>Unaligned ROM data chunk</source>
        <translation>Bloc de données ROM non aligné</translation>
    </message>
    <message>
        <source>Unknown ROM byte order</source>
        <translation>Ordre des octets de la ROM inconnu</translation>
    </message>
    <message>
        <source>PI bus fix requires Z64 byte order</source>
        <translation>La correction du bus PI exige l&apos;ordre des octets Z64</translation>
    </message>
    <message>
        <source>Cannot write the journal %1: %2</source>
        <translation>Impossible d&apos;écrire le journal %1 : %2</translation>
    </message>
    <message>
        <source>cannot create the folder</source>
        <translation>impossible de créer le dossier</translation>
    </message>
    <message>
        <source>Cannot read the journal %1: %2</source>
        <translation>Impossible de lire le journal %1 : %2</translation>
    </message>
    <message>
        <source>The journal %1 is damaged</source>
        <translation>Le journal %1 est endommagé</translation>
    </message>
    <message>
        <source>Cannot remove the journal %1: %2</source>
        <translation>Impossible de supprimer le journal %1 : %2</translation>
    </message>
    <message>
        <source>libusb_init failed (%1)</source>
        <translation>Échec de libusb_init (%1)</translation>
    </message>
    <message>
        <source>Cannot open Zephrin USB device</source>
        <translation>Impossible d&apos;ouvrir le périphérique USB Zephrin</translation>
    </message>
    <message>
        <source>Cannot claim USB interface (%1)</source>
        <translation>Impossible de réserver l&apos;interface USB (%1)</translation>
    </message>
    <message>
        <source>The proxy at %1 is serving another program; try again when it has finished.</source>
        <translation>Le proxy à %1 sert un autre programme ; réessayez quand il aura terminé.</translation>
    </message>
    <message>
        <source>The cartridge is in use by another program.</source>
        <translation>La cartouche est utilisée par un autre programme.</translation>
    </message>
    <message>
        <source>USB command write failed (%1)</source>
        <translation>Échec de l&apos;envoi de la commande USB (%1)</translation>
    </message>
    <message>
        <source>USB command read failed (%1)</source>
        <translation>Échec de la lecture de la réponse USB (%1)</translation>
    </message>
    <message>
        <source>Device reported error (0x%1)</source>
        <translation>Le périphérique a signalé une erreur (0x%1)</translation>
    </message>
    <message>
        <source>Flash erase request failed (%1)</source>
        <translation>Échec de la demande d&apos;effacement de la flash (%1)</translation>
    </message>
    <message>
        <source>Flash erase reply failed (%1)</source>
        <translation>Échec de la réponse à l&apos;effacement de la flash (%1)</translation>
    </message>
    <message>
        <source>Flash erase returned error</source>
        <translation>L&apos;effacement de la flash a renvoyé une erreur</translation>
    </message>
    <message>
        <source>Flash write header failed (%1)</source>
        <translation>Échec de l&apos;en-tête d&apos;écriture de la flash (%1)</translation>
    </message>
    <message>
        <source>Flash write ack failed (%1)</source>
        <translation>Échec de l&apos;accusé d&apos;écriture de la flash (%1)</translation>
    </message>
    <message>
        <source>Flash write rejected</source>
        <translation>Écriture de la flash refusée</translation>
    </message>
    <message>
        <source>Data chunk write failed (%1)</source>
        <translation>Échec de l&apos;écriture d&apos;un bloc de données (%1)</translation>
    </message>
    <message>
        <source>Chunk ack failed (%1)</source>
        <translation>Échec de l&apos;accusé d&apos;un bloc (%1)</translation>
    </message>
    <message>
        <source>Chunk ack error</source>
        <translation>Erreur d&apos;accusé d&apos;un bloc</translation>
    </message>
    <message>
        <source>Flash read header failed (%1)</source>
        <translation>Échec de l&apos;en-tête de lecture de la flash (%1)</translation>
    </message>
    <message>
        <source>Flash read reply failed (%1)</source>
        <translation>Échec de la réponse de lecture de la flash (%1)</translation>
    </message>
    <message>
        <source>Flash read continuation failed (%1)</source>
        <translation>Échec de la suite de lecture de la flash (%1)</translation>
    </message>
    <message>
        <source>Read canceled</source>
        <translation>Lecture annulée</translation>
    </message>
    <message>
        <source>Reading %1</source>
        <translation>Lecture de %1</translation>
    </message>
    <message>
        <source>The game database is not installed (%1).</source>
        <translation>La base de jeux n’est pas installée (%1).</translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation>Impossible de lire %1 : %2</translation>
    </message>
</context>
<context>
    <name>RomfsModel</name>
    <message>
        <source>The cartridge's firmware. It belongs to the volume itself.</source>
        <translation>Le micrologiciel de la cartouche. Il fait partie du volume lui-même.</translation>
    </message>
    <message>
        <source>The volume's list of entries. It belongs to the volume itself.</source>
        <translation>La liste des entrées du volume. Elle fait partie du volume lui-même.</translation>
    </message>
    <message>
        <source>The volume's map of sectors. It belongs to the volume itself.</source>
        <translation>La table des secteurs du volume. Elle fait partie du volume lui-même.</translation>
    </message>
    <message>
        <source>%1 (%2 bytes)</source>
        <translation>%1 (%2 octets)</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Taille</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Titre</translation>
    </message>
    <message>
        <source>Region</source>
        <translation>Région</translation>
    </message>
    <message>
        <source>Save type</source>
        <translation>Sauvegarde</translation>
    </message>
    <message>
        <source>Boot chip</source>
        <translation>Puce de démarrage</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Reconnect at start</source>
        <translation>Se reconnecter au démarrage</translation>
    </message>
    <message>
        <source>Verify uploads</source>
        <translation>Vérifier les envois</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
    <message>
        <source>Fix ROM byte order on upload</source>
        <translation>Corriger l’ordre des octets des ROM au téléversement</translation>
    </message>
    <message>
        <source>Reset to Defaults</source>
        <translation>Rétablir les valeurs par défaut</translation>
    </message>
    <message>
        <source>Game database:</source>
        <translation>Base de jeux :</translation>
    </message>
    <message>
        <source>The mupen64plus.ini file the game titles come from; empty for the one the system installs</source>
        <translation>Le fichier mupen64plus.ini d’où viennent les titres des jeux ; vide pour celui que le système installe</translation>
    </message>
    <message>
        <source>Browse…</source>
        <translation>Parcourir…</translation>
    </message>
    <message>
        <source>Game database</source>
        <translation>Base de jeux</translation>
    </message>
    <message>
        <source>Game database (*.ini);;All files (*)</source>
        <translation>Base de jeux (*.ini);;Tous les fichiers (*)</translation>
    </message>
</context>
<context>
    <name>Cli</name>
    <message>
        <source>%1 does not exist on the cartridge</source>
        <translation>%1 n’existe pas sur la cartouche</translation>
    </message>
    <message>
        <source>Firmware version: %1</source>
        <translation>Version du micrologiciel&#xa0;: %1</translation>
    </message>
    <message>
        <source>Flash size: %1 bytes</source>
        <translation>Taille de la mémoire flash&#xa0;: %1 octets</translation>
    </message>
    <message>
        <source>Volume start: %1</source>
        <translation>Début du volume&#xa0;: %1</translation>
    </message>
    <message>
        <source>Volume: none (format makes one)</source>
        <translation>Volume&#xa0;: aucun (format en crée un)</translation>
    </message>
    <message>
        <source>Volume: yes</source>
        <translation>Volume&#xa0;: oui</translation>
    </message>
    <message>
        <source>Total: %1 bytes</source>
        <translation>Total&#xa0;: %1 octets</translation>
    </message>
    <message>
        <source>Used: %1 bytes</source>
        <translation>Utilisé&#xa0;: %1 octets</translation>
    </message>
    <message>
        <source>Free: %1 bytes</source>
        <translation>Libre&#xa0;: %1 octets</translation>
    </message>
    <message>
        <source>List entries: %1 of %2 used</source>
        <translation>Entrées de la liste&#xa0;: %1 sur %2 utilisées</translation>
    </message>
    <message>
        <source>Folders: %1 of %2 used</source>
        <translation>Dossiers&#xa0;: %1 sur %2 utilisés</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 octets</translation>
    </message>
    <message>
        <source>Total: %1</source>
        <translation>Total&#xa0;: %1</translation>
    </message>
    <message>
        <source>Used: %1</source>
        <translation>Utilisé&#xa0;: %1</translation>
    </message>
    <message>
        <source>Free: %1</source>
        <translation>Libre&#xa0;: %1</translation>
    </message>
    <message>
        <source>%1 exists already</source>
        <translation>%1 existe déjà</translation>
    </message>
    <message>
        <source>Cannot make %1: the folder %2 does not exist (-p makes it)</source>
        <translation>Impossible de créer %1&#xa0;: le dossier %2 n’existe pas (-p le crée)</translation>
    </message>
    <message>
        <source>The root folder cannot be removed</source>
        <translation>Le dossier racine ne peut pas être supprimé</translation>
    </message>
    <message>
        <source>%1 is a folder (-r removes it with everything in it)</source>
        <translation>%1 est un dossier (-r le supprime avec tout son contenu)</translation>
    </message>
    <message>
        <source>Format the cartridge's volume? Everything on it is lost.</source>
        <translation>Formater le volume de la cartouche&#xa0;? Tout son contenu sera perdu.</translation>
    </message>
    <message>
        <source>Format canceled</source>
        <translation>Formatage annulé</translation>
    </message>
    <message>
        <source>Repair canceled</source>
        <translation>Réparation annulée</translation>
    </message>
    <message>
        <source>The volume was repaired.</source>
        <translation>Le volume a été réparé.</translation>
    </message>
    <message>
        <source>The volume is healthy.</source>
        <translation>Le volume est sain.</translation>
    </message>
    <message>
        <source>Saved %1 bytes of flash to %2</source>
        <translation>%1 octets de mémoire flash enregistrés dans %2</translation>
    </message>
    <message>
        <source>Cannot open %1 for reading</source>
        <translation>Impossible d’ouvrir %1 en lecture</translation>
    </message>
    <message>
        <source>%1 holds %2 bytes, but the cartridge's flash holds %3; it is no backup of this cartridge</source>
        <translation>%1 contient %2 octets, mais la mémoire flash de la cartouche en contient %3&#xa0;; ce n’est pas une sauvegarde de cette cartouche</translation>
    </message>
    <message>
        <source>Cannot read %1</source>
        <translation>Impossible de lire %1</translation>
    </message>
    <message>
        <source>Write %1 over the whole flash, firmware included?</source>
        <translation>Écrire %1 sur toute la mémoire flash, micrologiciel compris&#xa0;?</translation>
    </message>
    <message>
        <source>Write %1 over the cartridge's volume? What is on it now is lost.</source>
        <translation>Écrire %1 sur le volume de la cartouche&#xa0;? Son contenu actuel sera perdu.</translation>
    </message>
    <message>
        <source>Restore canceled</source>
        <translation>Restauration annulée</translation>
    </message>
    <message>
        <source>The flash is partly restored; run restore %1 again to finish.</source>
        <translation>La mémoire flash n’est que partiellement restaurée&#xa0;; relancez restore %1 pour terminer.</translation>
    </message>
    <message>
        <source>Restored %1: %2 of %3 sectors differed and were written</source>
        <translation>%1 restauré&#xa0;: %2 secteurs sur %3 différaient et ont été écrits</translation>
    </message>
    <message>
        <source>Try '%1'.</source>
        <translation>Essayez «&#xa0;%1&#xa0;».</translation>
    </message>
    <message>
        <source>unknown command %1</source>
        <translation>commande inconnue %1</translation>
    </message>
    <message>
        <source>wrong number of arguments for %1</source>
        <translation>mauvais nombre d’arguments pour %1</translation>
    </message>
    <message>
        <source>--convert takes auto, always or never</source>
        <translation>--convert prend auto, always ou never</translation>
    </message>
    <message>
        <source>--size is for a new image (--image) only</source>
        <translation>--size ne vaut que pour une nouvelle image (--image)</translation>
    </message>
    <message>
        <source>--size takes a multiple of 4096 bytes from %1 to %2</source>
        <translation>--size prend un multiple de 4096 octets de %1 à %2</translation>
    </message>
    <message>
        <source>a restore from %1 was interrupted; the flash is partly restored. Run restore %1 again.</source>
        <translation>une restauration depuis %1 a été interrompue&#xa0;; la mémoire flash n’est que partiellement restaurée. Relancez restore %1.</translation>
    </message>
    <message>
        <source>Changes are refused until the restore is finished (or the volume formatted).</source>
        <translation>Les modifications sont refusées jusqu’à ce que la restauration soit terminée (ou le volume formaté).</translation>
    </message>
    <message>
        <source>The cartridge behind flashkeep-proxy at HOST (port 6464 unless given; IPv6 as [::1]:6464).</source>
        <translation>La cartouche derrière flashkeep-proxy sur HOST (port 6464 sauf indication contraire, IPv6 sous la forme [::1]:6464).</translation>
    </message>
    <message>
        <source>The cartridge on USB (the default).</source>
        <translation>La cartouche en USB (par défaut).</translation>
    </message>
    <message>
        <source>A flash image file (a virtual cartridge's image or a backup), changed in place and locked while in use.</source>
        <translation>Un fichier image de la mémoire flash (l’image d’une cartouche virtuelle ou une sauvegarde), modifié sur place et verrouillé pendant l’utilisation.</translation>
    </message>
    <message>
        <source>Time limit of the link to the proxy for each step (default: the link's own).</source>
        <translation>Délai de la liaison avec le proxy pour chaque étape (par défaut&#xa0;: celui de la liaison).</translation>
    </message>
    <message>
        <source>Show no progress.</source>
        <translation>N’afficher aucune progression.</translation>
    </message>
    <message>
        <source>Print data as JSON (see below).</source>
        <translation>Afficher les données en JSON (voir plus bas).</translation>
    </message>
    <message>
        <source>Answer yes to every confirmation.</source>
        <translation>Répondre oui à chaque confirmation.</translation>
    </message>
    <message>
        <source>Show this help; 'help COMMAND' shows a command's own.</source>
        <translation>Afficher cette aide&#xa0;; «&#xa0;help COMMANDE&#xa0;» affiche celle d’une commande.</translation>
    </message>
    <message>
        <source>Show the program's version.</source>
        <translation>Afficher la version du programme.</translation>
    </message>
    <message>
        <source>Include folders and everything in them.</source>
        <translation>Inclure les dossiers et tout leur contenu.</translation>
    </message>
    <message>
        <source>Replace a file that exists already.</source>
        <translation>Remplacer un fichier qui existe déjà.</translation>
    </message>
    <message>
        <source>Show the cartridge and its volume.</source>
        <translation>Afficher la cartouche et son volume.</translation>
    </message>
    <message>
        <source>Shows the firmware version, the flash size, where the volume starts, whether a volume is there, total, used and free bytes, and list entries and folders used of the total.</source>
        <translation>Affiche la version du micrologiciel, la taille de la mémoire flash, le début du volume, la présence d’un volume, les octets totaux, utilisés et libres, ainsi que les entrées de liste et les dossiers utilisés sur le total.</translation>
    </message>
    <message>
        <source>List folders.</source>
        <translation>Lister des dossiers.</translation>
    </message>
    <message>
        <source>Lists the entries of each PATH (default /). Folders end with /.</source>
        <translation>Liste les entrées de chaque CHEMIN (par défaut /). Les dossiers se terminent par /.</translation>
    </message>
    <message>
        <source>Show the type and the size in bytes.</source>
        <translation>Afficher le type et la taille en octets.</translation>
    </message>
    <message>
        <source>List folders inside, too.</source>
        <translation>Lister aussi les dossiers contenus.</translation>
    </message>
    <message>
        <source>Show total, used and free bytes.</source>
        <translation>Afficher les octets totaux, utilisés et libres.</translation>
    </message>
    <message>
        <source>Shows total, used and free bytes of the volume.</source>
        <translation>Affiche les octets totaux, utilisés et libres du volume.</translation>
    </message>
    <message>
        <source>Show sizes as KiB, MiB and GiB.</source>
        <translation>Afficher les tailles en Kio, Mio et Gio.</translation>
    </message>
    <message>
        <source>Upload files and folders.</source>
        <translation>Téléverser des fichiers et des dossiers.</translation>
    </message>
    <message>
        <source>Uploads LOCAL files (and with -r folders, without hidden files and links to folders) into the folder REMOTE, or to the new path REMOTE for a single file; missing folders are made. The whole upload is checked (names of at most 53 bytes, entries, folders, space) before anything is written. Each file is read back and compared before it is committed, unless --no-verify is given.</source>
        <translation>Téléverse les fichiers LOCAUX (et avec -r les dossiers, sans les fichiers cachés ni les liens vers des dossiers) dans le dossier DISTANT, ou vers le nouveau chemin DISTANT pour un seul fichier&#xa0;; les dossiers manquants sont créés. Tout le téléversement est vérifié (noms de 53 octets au plus, entrées, dossiers, espace) avant toute écriture. Chaque fichier est relu et comparé avant d’être validé, sauf avec --no-verify.</translation>
    </message>
    <message>
        <source>Store ROM images in Z64 byte order: auto (files named .z64, .n64 or .v64), always or never.</source>
        <translation>Enregistrer les images ROM dans l’ordre des octets Z64&#xa0;: auto (fichiers nommés .z64, .n64 ou .v64), always ou never.</translation>
    </message>
    <message>
        <source>Read every file back before it is committed (the default).</source>
        <translation>Relire chaque fichier avant de le valider (par défaut).</translation>
    </message>
    <message>
        <source>Commit each file without reading it back first.</source>
        <translation>Valider chaque fichier sans le relire d’abord.</translation>
    </message>
    <message>
        <source>Replace a file that exists already, once the new one is complete.</source>
        <translation>Remplacer un fichier qui existe déjà, une fois le nouveau complet.</translation>
    </message>
    <message>
        <source>Download files and folders.</source>
        <translation>Télécharger des fichiers et des dossiers.</translation>
    </message>
    <message>
        <source>Downloads REMOTE files (and with -r folders) into the folder LOCAL, or to the path LOCAL for a single file. Nothing is written outside LOCAL, whatever the names on the cartridge. A file of several that cannot be read (on a damaged volume) is skipped with a message, the others are downloaded, and the exit status is 1.</source>
        <translation>Télécharge les fichiers DISTANTS (et avec -r les dossiers) dans le dossier LOCAL, ou vers le chemin LOCAL pour un seul fichier. Rien n’est écrit hors de LOCAL, quels que soient les noms sur la cartouche. Un fichier parmi plusieurs qui ne peut pas être lu (sur un volume endommagé) est ignoré avec un message, les autres sont téléchargés, et le code de sortie est 1.</translation>
    </message>
    <message>
        <source>Make folders.</source>
        <translation>Créer des dossiers.</translation>
    </message>
    <message>
        <source>Makes each folder PATH.</source>
        <translation>Crée chaque dossier CHEMIN.</translation>
    </message>
    <message>
        <source>Make missing parent folders; an existing folder is no error.</source>
        <translation>Créer les dossiers parents manquants&#xa0;; un dossier existant n’est pas une erreur.</translation>
    </message>
    <message>
        <source>Remove files and folders.</source>
        <translation>Supprimer des fichiers et des dossiers.</translation>
    </message>
    <message>
        <source>Removes every PATH in one change: all of them or, on a failure, none.</source>
        <translation>Supprime chaque CHEMIN en une seule modification&#xa0;: tous ou, en cas d’échec, aucun.</translation>
    </message>
    <message>
        <source>Rename or move an entry.</source>
        <translation>Renommer ou déplacer une entrée.</translation>
    </message>
    <message>
        <source>Renames SOURCE to DEST, or moves it into DEST when DEST is a folder.</source>
        <translation>Renomme SOURCE en DEST, ou la déplace dans DEST si DEST est un dossier.</translation>
    </message>
    <message>
        <source>Make a new, empty volume.</source>
        <translation>Créer un nouveau volume vide.</translation>
    </message>
    <message>
        <source>Formats the volume after a confirmation: everything on it is lost. With --image, --size makes a new image of that size (K and M suffixes).</source>
        <translation>Formate le volume après confirmation&#xa0;: tout son contenu est perdu. Avec --image, --size crée une nouvelle image de cette taille (suffixes K et M).</translation>
    </message>
    <message>
        <source>Flash size of a new image.</source>
        <translation>Taille de la mémoire flash d’une nouvelle image.</translation>
    </message>
    <message>
        <source>Check the volume for damage.</source>
        <translation>Vérifier si le volume est endommagé.</translation>
    </message>
    <message>
        <source>Repair what the check finds, after a confirmation.</source>
        <translation>Réparer ce que la vérification trouve, après confirmation.</translation>
    </message>
    <message>
        <source>Save the whole flash to a file.</source>
        <translation>Enregistrer toute la mémoire flash dans un fichier.</translation>
    </message>
    <message>
        <source>Reads the whole flash into FILE, which is replaced only once it is complete. The backup can be used with --image.</source>
        <translation>Lit toute la mémoire flash dans FICHIER, qui n’est remplacé qu’une fois complet. La sauvegarde peut servir avec --image.</translation>
    </message>
    <message>
        <source>Write a backup back to the flash.</source>
        <translation>Réécrire une sauvegarde dans la mémoire flash.</translation>
    </message>
    <message>
        <source>Writes the backup FILE back, after a confirmation: the volume's part (from the volume start) unless --firmware is given. Only sectors that differ are erased and written. An interrupted restore is reported by the next command until it is run again.</source>
        <translation>Réécrit la sauvegarde FICHIER après confirmation&#xa0;: la partie du volume (depuis son début) sauf si --firmware est donné. Seuls les secteurs qui diffèrent sont effacés et écrits. Une restauration interrompue est signalée par chaque commande suivante jusqu’à ce qu’elle soit relancée.</translation>
    </message>
    <message>
        <source>Write the area before the volume (the firmware) as well.</source>
        <translation>Écrire aussi la zone avant le volume (le micrologiciel).</translation>
    </message>
    <message>
        <source>Restart the cartridge.</source>
        <translation>Redémarrer la cartouche.</translation>
    </message>
    <message>
        <source>Restarts the cartridge.</source>
        <translation>Redémarre la cartouche.</translation>
    </message>
    <message>
        <source>Restart the cartridge into its bootloader.</source>
        <translation>Redémarrer la cartouche dans son chargeur d’amorçage.</translation>
    </message>
    <message>
        <source>Restarts the cartridge into its bootloader.</source>
        <translation>Redémarre la cartouche dans son chargeur d’amorçage.</translation>
    </message>
    <message>
        <source>Show the help of a command.</source>
        <translation>Afficher l’aide d’une commande.</translation>
    </message>
    <message>
        <source>Shows the help of COMMAND, or of the program.</source>
        <translation>Affiche l’aide de COMMANDE, ou du programme.</translation>
    </message>
    <message>
        <source>--usb, --remote and --image exclude each other</source>
        <translation>--usb, --remote et --image s’excluent mutuellement</translation>
    </message>
    <message>
        <source>invalid address %1: %2</source>
        <translation>adresse non valide %1&#xa0;: %2</translation>
    </message>
    <message>
        <source>--image needs a file</source>
        <translation>--image demande un fichier</translation>
    </message>
    <message>
        <source>--timeout takes a number of seconds from 1 to 3600</source>
        <translation>--timeout prend un nombre de secondes de 1 à 3600</translation>
    </message>
    <message>
        <source>give a command</source>
        <translation>indiquez une commande</translation>
    </message>
    <message>
        <source>Usage: %1</source>
        <translation>Utilisation&#xa0;: %1</translation>
    </message>
    <message>
        <source>Manages the files on a Zephrin cartridge from a shell or a script.</source>
        <translation>Gère les fichiers d’une cartouche Zephrin depuis un shell ou un script.</translation>
    </message>
    <message>
        <source>Options (before the command):</source>
        <translation>Options (avant la commande)&#xa0;:</translation>
    </message>
    <message>
        <source>Commands:</source>
        <translation>Commandes&#xa0;:</translation>
    </message>
    <message>
        <source>Exit status: 0 success, 1 the operation failed, 2 a usage error, 130 interrupted.</source>
        <translation>Code de sortie&#xa0;: 0 succès, 1 l’opération a échoué, 2 erreur d’utilisation, 130 interrompu.</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>Options&#xa0;:</translation>
    </message>
    <message>
        <source>warning: %1</source>
        <translation>avertissement&#xa0;: %1</translation>
    </message>
    <message>
        <source>[y/N]</source>
        <translation>[o/N]</translation>
    </message>
    <message>
        <source>y|yes</source>
        <translation>o|oui</translation>
    </message>
    <message>
        <source>%1/s</source>
        <translation>%1/s</translation>
    </message>
    <message>
        <source>%1 left</source>
        <translation>reste %1</translation>
    </message>
    <message>
        <source>Cannot open %1 for writing</source>
        <translation>Impossible d’ouvrir %1 en écriture</translation>
    </message>
    <message>
        <source>Cannot write %1</source>
        <translation>Impossible d’écrire %1</translation>
    </message>
    <message>
        <source>Backup canceled</source>
        <translation>Sauvegarde annulée</translation>
    </message>
    <message>
        <source>flash</source>
        <translation>mémoire flash</translation>
    </message>
    <message>
        <source>The sector at 0x%1 does not read back as written</source>
        <translation>Le secteur en 0x%1 ne se relit pas tel qu’il a été écrit</translation>
    </message>
    <message>
        <source>Cannot write the record %1</source>
        <translation>Impossible d’écrire l’enregistrement %1</translation>
    </message>
    <message>
        <source>Cannot remove the record %1</source>
        <translation>Impossible de supprimer l’enregistrement %1</translation>
    </message>
    <message>
        <source>Image %1 is in use by another program</source>
        <translation>L’image %1 est utilisée par un autre programme</translation>
    </message>
    <message>
        <source>%1 holds %2 bytes, which is not a flash size</source>
        <translation>%1 contient %2 octets, ce qui n’est pas une taille de mémoire flash</translation>
    </message>
    <message>
        <source>%1 holds %2 bytes, not the %3 that --size asks for</source>
        <translation>%1 contient %2 octets, et non les %3 que demande --size</translation>
    </message>
    <message>
        <source>Image %1 does not exist (format --size BYTES makes a new one)</source>
        <translation>L’image %1 n’existe pas (format --size OCTETS en crée une nouvelle)</translation>
    </message>
    <message>
        <source>Cannot write the image %1: %2</source>
        <translation>Impossible d’écrire l’image %1&#xa0;: %2</translation>
    </message>
    <message>
        <source>%1 is a file on the cartridge, not a folder</source>
        <translation>%1 est un fichier sur la cartouche, pas un dossier</translation>
    </message>
    <message>
        <source>%1 is a folder on the cartridge</source>
        <translation>%1 est un dossier sur la cartouche</translation>
    </message>
    <message>
        <source>%1 exists already on the cartridge (--force replaces it)</source>
        <translation>%1 existe déjà sur la cartouche (--force le remplace)</translation>
    </message>
    <message>
        <source>Cannot replace %1: %2</source>
        <translation>Impossible de remplacer %1&#xa0;: %2</translation>
    </message>
    <message>
        <source>Path does not exist: %1</source>
        <translation>Le chemin n’existe pas&#xa0;: %1</translation>
    </message>
    <message>
        <source>%1 is a folder (-r uploads folders)</source>
        <translation>%1 est un dossier (-r téléverse les dossiers)</translation>
    </message>
    <message>
        <source>%1 is not a folder on the cartridge</source>
        <translation>%1 n’est pas un dossier sur la cartouche</translation>
    </message>
    <message>
        <source>Upload canceled</source>
        <translation>Téléversement annulé</translation>
    </message>
    <message>
        <source>Two entries on the cartridge would be written to %1</source>
        <translation>Deux entrées de la cartouche seraient écrites dans %1</translation>
    </message>
    <message>
        <source>Folders on the cartridge are nested too deeply: %1</source>
        <translation>Les dossiers de la cartouche sont trop profondément imbriqués&#xa0;: %1</translation>
    </message>
    <message>
        <source>Cannot create directory %1</source>
        <translation>Impossible de créer le dossier %1</translation>
    </message>
    <message>
        <source>Unsafe name on the cartridge: %1</source>
        <translation>Nom non sûr sur la cartouche&#xa0;: %1</translation>
    </message>
    <message>
        <source>%1 exists already (--force replaces it)</source>
        <translation>%1 existe déjà (--force le remplace)</translation>
    </message>
    <message>
        <source>Cannot remove existing file %1</source>
        <translation>Impossible de supprimer le fichier existant %1</translation>
    </message>
    <message>
        <source>%1 is not a folder</source>
        <translation>%1 n’est pas un dossier</translation>
    </message>
    <message>
        <source>%1 is a folder (-r downloads folders)</source>
        <translation>%1 est un dossier (-r télécharge les dossiers)</translation>
    </message>
    <message>
        <source>Download canceled</source>
        <translation>Téléchargement annulé</translation>
    </message>
    <message>
        <source>%1/ is not a folder: %1 is a file</source>
        <translation>%1/ n'est pas un dossier : %1 est un fichier</translation>
    </message>
    <message>
        <source>%1 holds no volume laid out for this cartridge (%2 bytes of flash, volume at 0x%3). Write it anyway?</source>
        <translation>%1 ne contient aucun volume organisé pour cette cartouche (%2 octets de flash, volume à 0x%3). L'écrire quand même ?</translation>
    </message>
    <message>
        <source>unknown time</source>
        <translation>date inconnue</translation>
    </message>
    <message>
        <source>%1 MiB flash, volume at 0x%2</source>
        <translation>flash de %1 Mio, volume à 0x%2</translation>
    </message>
    <message>
        <source>damaged: it cannot be used</source>
        <translation>endommagé : inutilisable</translation>
    </message>
    <message>
        <source>%1; made by an earlier version, never applied</source>
        <translation>%1 ; créé par une version antérieure, jamais appliqué</translation>
    </message>
    <message>
        <source>%1 for %2; %3; %4 table sectors, %5 data sectors</source>
        <translation>%1 pour %2 ; %3 ; %4 secteurs de table, %5 secteurs de données</translation>
    </message>
    <message>
        <source>%1 for %2; %3; restoring %4</source>
        <translation>%1 pour %2 ; %3 ; restauration de %4</translation>
    </message>
    <message>
        <source>No unfinished changes or restores are recorded.</source>
        <translation>Aucune modification ni restauration inachevée n'est enregistrée.</translation>
    </message>
    <message>
        <source>No record %1; 'flashkeep-cli journal' lists them</source>
        <translation>Aucun enregistrement %1 ; 'flashkeep-cli journal' les liste</translation>
    </message>
    <message>
        <source>Discard the record of an unfinished change (%1)? The change can then no longer be finished or undone.</source>
        <translation>Abandonner l'enregistrement d'une modification inachevée (%1) ? La modification ne pourra alors plus être achevée ni annulée.</translation>
    </message>
    <message>
        <source>Discard the record of an interrupted restore (%1)? The flash may stay partly restored.</source>
        <translation>Abandonner l'enregistrement d'une restauration interrompue (%1) ? La flash peut rester en partie restaurée.</translation>
    </message>
    <message>
        <source>Nothing discarded</source>
        <translation>Rien n'a été abandonné</translation>
    </message>
    <message>
        <source>Discarded %1</source>
        <translation>%1 abandonné</translation>
    </message>
    <message>
        <source>%1; it was left alone ('flashkeep-cli journal' lists it).</source>
        <translation>%1 ; il a été laissé tel quel ('flashkeep-cli journal' le liste).</translation>
    </message>
    <message>
        <source>A record of a restore from %1, started on %2 for %3, does not match this cartridge and was left alone ('flashkeep-cli journal' lists it).</source>
        <translation>Un enregistrement de restauration depuis %1, commencée le %2 pour %3, ne correspond pas à cette cartouche et a été laissé tel quel ('flashkeep-cli journal' le liste).</translation>
    </message>
    <message>
        <source>List or drop records of unfinished changes.</source>
        <translation>Lister ou abandonner les enregistrements de modifications inachevées.</translation>
    </message>
    <message>
        <source>Lists the records of unfinished changes and interrupted restores kept on this computer, with when and for which cartridge each was made; a damaged record is marked so. --discard drops the record with the number the list shows (or the record's file), after a confirmation. Needs no cartridge.</source>
        <translation>Liste les enregistrements de modifications inachevées et de restaurations interrompues conservés sur cet ordinateur, avec la date et la cartouche de chacun ; un enregistrement endommagé est signalé comme tel. --discard abandonne, après confirmation, l'enregistrement portant le numéro affiché (ou le fichier de l'enregistrement). Ne nécessite aucune cartouche.</translation>
    </message>
    <message>
        <source>Drop this record.</source>
        <translation>Abandonner cet enregistrement.</translation>
    </message>
    <message>
        <source>Show progress even when standard error is no terminal, one line per update.</source>
        <translation>Afficher la progression même quand la sortie d'erreur n'est pas un terminal, une ligne par étape.</translation>
    </message>
    <message>
        <source>Exit status: 0 success, 1 the operation failed, 2 a usage error, 130 interrupted before anything was committed. A change that was past its point of no return when Ctrl+C came is finished and reported as done. A batch (put or get of several files) that is stopped half way lists the files that were completed on standard error and exits with 130.</source>
        <translation>Code de sortie : 0 succès, 1 l'opération a échoué, 2 erreur d'utilisation, 130 interrompu avant que quoi que ce soit ne soit validé. Une modification qui avait passé son point de non-retour quand Ctrl+C est arrivé est achevée et signalée comme faite. Un lot (put ou get de plusieurs fichiers) arrêté à mi-chemin liste les fichiers terminés sur la sortie d'erreur et se termine avec 130.</translation>
    </message>
    <message>
        <source>Names on the cartridge are shown with control characters (bytes below 0x20, 0x7F, U+0080 to U+009F) and bytes that are not UTF-8 as \xNN, one per byte, and a backslash as \\. Arguments that name entries on the cartridge take the same form; a backslash followed by anything else stands for itself. get -r skips (with a message, and exit status 1 at the end) entries whose names cannot be local names: ".", "..", names with / or \, control characters or bytes that are not UTF-8; get of one such file to a local name given in full works.</source>
        <translation>Les noms sur la cartouche sont affichés avec les caractères de contrôle (octets inférieurs à 0x20, 0x7F, U+0080 à U+009F) et les octets qui ne sont pas de l'UTF-8 sous la forme \xNN, un par octet, et une barre oblique inverse sous la forme \\. Les arguments qui nomment des entrées de la cartouche prennent la même forme ; une barre oblique inverse suivie d'autre chose vaut pour elle-même. get -r saute (avec un message, et le code de sortie 1 à la fin) les entrées dont le nom ne peut pas être un nom local : ".", "..", les noms avec / ou \, des caractères de contrôle ou des octets qui ne sont pas de l'UTF-8 ; get d'un tel fichier vers un nom local donné en entier fonctionne.</translation>
    </message>
    <message>
        <source>Cannot read the record %1</source>
        <translation>Impossible de lire l'enregistrement %1</translation>
    </message>
    <message>
        <source>The record %1 is damaged</source>
        <translation>L'enregistrement %1 est endommagé</translation>
    </message>
    <message>
        <source>The upload stopped after %1 of %2 files; on the cartridge now:</source>
        <translation>Le téléversement s'est arrêté après %1 fichiers sur %2 ; désormais sur la cartouche :</translation>
    </message>
    <message>
        <source>Skipped %1: its name cannot be a local file name (give one in full with get)</source>
        <translation>%1 ignoré : son nom ne peut pas être un nom de fichier local (en donner un complet avec get)</translation>
    </message>
    <message>
        <source>Skipped %1: %2</source>
        <translation>%1 ignoré&#xa0;: %2</translation>
    </message>
    <message>
        <source>%1 of %2 files could not be copied and were skipped</source>
        <translation>%1 fichiers sur %2 n’ont pas pu être copiés et ont été ignorés</translation>
    </message>
    <message>
        <source>Cannot create %1: the folder %2 does not exist</source>
        <translation>Impossible de créer %1 : le dossier %2 n'existe pas</translation>
    </message>
    <message>
        <source>%1 cannot be a local file name; give one in full</source>
        <translation>%1 ne peut pas être un nom de fichier local ; donnez-en un complet</translation>
    </message>
    <message>
        <source>The download stopped after %1 of %2 files; these are complete:</source>
        <translation>Le téléchargement s'est arrêté après %1 fichiers sur %2 ; ceux-ci sont complets :</translation>
    </message>
    <message>
        <source>Entries skipped for their names: %1</source>
        <translation>Entrées ignorées à cause de leur nom : %1</translation>
    </message>
    <message>
        <source>--salvage takes a folder and goes with --repair</source>
        <translation>--salvage prend un dossier et va avec --repair</translation>
    </message>
    <message>
        <source>The repair will make these changes:</source>
        <translation>La réparation fera ces modifications&#xa0;:</translation>
    </message>
    <message>
        <source>  none beyond freeing unused space</source>
        <translation>  aucune, hormis libérer l’espace inutilisé</translation>
    </message>
    <message>
        <source>Files are cut or removed: --salvage DIR saves the readable sectors of every file to DIR first.</source>
        <translation>Des fichiers sont tronqués ou supprimés&#xa0;: --salvage DIR sauvegarde d’abord les secteurs lisibles de chaque fichier dans DIR.</translation>
    </message>
    <message>
        <source>Repair the volume as listed?</source>
        <translation>Réparer le volume comme indiqué&#xa0;?</translation>
    </message>
    <message>
        <source>Saved: %1</source>
        <translation>Sauvegardé&#xa0;: %1</translation>
    </message>
    <message>
        <source>Checks the volume. Exit status 0 when it is healthy, 1 with findings. --repair lists what it will copy, move and remove, asks, and keeps every readable byte: a sector two files share is copied for one of them, entries no path reaches go to /lost+found, the readable part of a broken file stays there as NAME.partial, and only what cannot be read at all is removed.</source>
        <translation>Vérifie le volume. Code de sortie 0 s’il est sain, 1 en cas de constats. --repair indique ce qui sera copié, déplacé et supprimé, demande confirmation et garde chaque octet lisible&#xa0;: un secteur partagé par deux fichiers est copié pour l’un d’eux, les entrées qu’aucun chemin n’atteint vont dans /lost+found, la partie lisible d’un fichier endommagé y reste sous le nom NAME.partial, et seul ce qui ne peut pas du tout être lu est supprimé.</translation>
    </message>
    <message>
        <source>Before repairing, save the readable sectors of every file to DIR under its volume path (for a volume whose map is lost; existing files are never replaced).</source>
        <translation>Avant la réparation, sauvegarder les secteurs lisibles de chaque fichier dans DIR sous son chemin du volume (pour un volume dont la table des secteurs est perdue&#xa0;; les fichiers existants ne sont jamais remplacés).</translation>
    </message>
    <message>
        <source>With --json, ls prints an array of {"path", "name", "type": "file" or "folder", "size"}; a name that is not UTF-8 comes as its shown form in path and name, with "escaped": true and its bytes in "name_hex". info and df print one object with the figures in bytes (keys in snake case: total_bytes, used_bytes, free_bytes, ...); check prints {"healthy", "findings": [{"path", "problem"}]} and after a repair "repair": [{"action", "path", "new_path", "text"}] (and "salvaged": the local files).</source>
        <translation>Avec --json, ls affiche un tableau de {"path", "name", "type": "file" ou "folder", "size"} ; un nom qui n'est pas de l'UTF-8 apparaît sous sa forme affichée dans path et name, avec "escaped": true et ses octets dans "name_hex". info et df affichent un objet avec les chiffres en octets (clés en snake case : total_bytes, used_bytes, free_bytes, ...) ; check affiche {"healthy", "findings": [{"path", "problem"}]} et, après une réparation, "repair": [{"action", "path", "new_path", "text"}] (et "salvaged" : les fichiers locaux).</translation>
    </message>
    <message>
        <source>%1 (probable)</source>
        <translation>%1 (probable)</translation>
    </message>
    <message>
        <source>%1: not a ROM image</source>
        <translation>%1 : pas une image ROM</translation>
    </message>
    <message>
        <source>Boot chip: %1</source>
        <translation>Puce d’amorçage : %1</translation>
    </message>
    <message>
        <source>Check code: %1</source>
        <translation>Code de contrôle : %1</translation>
    </message>
    <message>
        <source>Game code: %1 (%2, %3)</source>
        <translation>Code du jeu : %1 (%2, %3)</translation>
    </message>
    <message>
        <source>Image name: %1</source>
        <translation>Nom de l’image : %1</translation>
    </message>
    <message>
        <source>Read whole files, for their MD5 and an exact match in the database.</source>
        <translation>Lire les fichiers entiers, pour leur MD5 et une correspondance exacte dans la base.</translation>
    </message>
    <message>
        <source>Save type: %1</source>
        <translation>Type de sauvegarde : %1</translation>
    </message>
    <message>
        <source>Show the game behind ROM images.</source>
        <translation>Afficher le jeu derrière des images ROM.</translation>
    </message>
    <message>
        <source>Shows what each ROM image PATH tells about itself (image name, game code, region, version, boot chip, whether its check code is right) and what the game database knows of it (title, save type). Reads the first megabyte of each file; --md5 reads it whole and looks it up exactly.</source>
        <translation>Affiche ce que chaque image ROM PATH dit d’elle-même (nom de l’image, code du jeu, région, version, puce d’amorçage, si son code de contrôle est juste) et ce que la base de jeux en sait (titre, type de sauvegarde). Lit le premier mégaoctet de chaque fichier ; --md5 le lit en entier et le cherche exactement.</translation>
    </message>
    <message>
        <source>The files are on this computer; no cartridge is needed.</source>
        <translation>Les fichiers sont sur cet ordinateur ; aucune cartouche n’est nécessaire.</translation>
    </message>
    <message>
        <source>Title: %1</source>
        <translation>Titre : %1</translation>
    </message>
    <message>
        <source>Version: %1, libultra %2</source>
        <translation>Version : %1, libultra %2</translation>
    </message>
    <message>
        <source>Add the title and region of each ROM image (from its first sector and the game database).</source>
        <translation>Ajouter le titre et la région de chaque image ROM (d’après son premier secteur et la base de jeux).</translation>
    </message>
    <message>
        <source>%1 holds folders nested deeper than the cartridge can hold</source>
        <translation>%1 contient des dossiers imbriqués plus profondément que la cartouche ne peut en contenir</translation>
    </message>
    <message>
        <source>%1 is a file on the cartridge, not a folder (--delete replaces it)</source>
        <translation>%1 est un fichier sur la cartouche, pas un dossier (--delete le remplace)</translation>
    </message>
    <message>
        <source>%1 is a folder on the cartridge (--delete replaces it)</source>
        <translation>%1 est un dossier sur la cartouche (--delete le remplace)</translation>
    </message>
    <message>
        <source>Make a folder on the cartridge hold what a local folder holds.</source>
        <translation>Faire qu’un dossier de la cartouche contienne ce que contient un dossier local.</translation>
    </message>
    <message>
        <source>Copies to the folder REMOTE (made when missing) every file and folder of the local folder LOCAL (without hidden files and links to folders) that is missing there or whose size differs; a file that is there is replaced, each in one change. Nothing else on the cartridge changes unless --delete is given. The whole sync is checked (names of at most 53 bytes, entries, folders, space, counting what is removed and replaced) before anything is written.</source>
        <translation>Copie dans le dossier DISTANT (créé s’il manque) chaque fichier et dossier du dossier local LOCAL (sans les fichiers cachés ni les liens vers des dossiers) qui y manque ou dont la taille diffère&#xa0;; un fichier présent est remplacé, chacun en une seule modification. Rien d’autre ne change sur la cartouche, sauf avec --delete. Toute la synchronisation est vérifiée (noms de 53 octets au plus, entrées, dossiers, espace, en comptant ce qui est supprimé et remplacé) avant toute écriture.</translation>
    </message>
    <message>
        <source>Remove what REMOTE holds beyond LOCAL, folders with everything in them, in one change before the copies; an entry of the other kind (a file where LOCAL has a folder, or the other way round) is replaced.</source>
        <translation>Supprimer ce que DISTANT contient en plus de LOCAL, les dossiers avec tout leur contenu, en une seule modification avant les copies&#xa0;; une entrée de l’autre sorte (un fichier là où LOCAL a un dossier, ou l’inverse) est remplacée.</translation>
    </message>
    <message>
        <source>Copy a file of the same size, too, when its content differs: both files are read (a ROM image in the byte order the cartridge would store).</source>
        <translation>Copier aussi un fichier de même taille quand son contenu diffère&#xa0;: les deux fichiers sont lus (une image ROM dans l’ordre des octets que la cartouche enregistrerait).</translation>
    </message>
    <message>
        <source>Print the plan, one line each: + added, ~ replaced, - removed (with --json an array of {&quot;action&quot;, &quot;path&quot;, &quot;type&quot;, &quot;size&quot;}), and change nothing.</source>
        <translation>Afficher le plan, une ligne par étape&#xa0;: + ajouté, ~ remplacé, - supprimé (avec --json un tableau de {&quot;action&quot;, &quot;path&quot;, &quot;type&quot;, &quot;size&quot;}), et ne rien modifier.</translation>
    </message>
    <message>
        <source>Store (and compare) ROM images in Z64 byte order: auto (files named .z64, .n64 or .v64), always or never.</source>
        <translation>Enregistrer (et comparer) les images ROM dans l’ordre des octets Z64&#xa0;: auto (fichiers nommés .z64, .n64 ou .v64), always ou never.</translation>
    </message>
    <message>
        <source>Nothing to copy: %1 holds what %2 holds</source>
        <translation>Rien à copier&#xa0;: %1 contient ce que contient %2</translation>
    </message>
    <message>
        <source>The sync stopped after %1 of %2 changes</source>
        <translation>La synchronisation s’est arrêtée après %1 modifications sur %2</translation>
    </message>
    <message>
        <source>Sync canceled</source>
        <translation>Synchronisation annulée</translation>
    </message>
    <message>
        <source>%1 belongs to the volume itself and cannot be replaced</source>
        <translation>%1 appartient au volume lui-même et ne peut pas être remplacé</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Manages the files on a Zephrin cartridge over USB or a network proxy.</source>
        <translation>Gère les fichiers d’une cartouche Zephrin par USB ou par un proxy réseau.</translation>
    </message>
    <message>
        <source>Connect to the cartridge on USB at start.</source>
        <translation>Se connecter au démarrage à la cartouche en USB.</translation>
    </message>
    <message>
        <source>Connect to the proxy at HOST[:PORT] at start (port 6464 if none).</source>
        <translation>Se connecter au démarrage au proxy HOST[:PORT] (port 6464 s’il n’est pas indiqué).</translation>
    </message>
    <message>
        <source>Choose --usb or --remote, not both.</source>
        <translation>Choisissez --usb ou --remote, pas les deux.</translation>
    </message>
</context>
<context>
    <name>StatusPanel</name>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Stop the transfer after the current chunk</source>
        <translation>Arrêter le transfert après le bloc en cours</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Déconnecté</translation>
    </message>
    <message>
        <source>FW %1.%2</source>
        <translation>FW %1.%2</translation>
    </message>
    <message>
        <source>Free %1 bytes</source>
        <translation>Libre&#xa0;: %1 octets</translation>
    </message>
    <message>
        <source>%1 of %2 used · %3 entries and %4 folders free</source>
        <translation>%1 sur %2 utilisés · %3 entrées et %4 dossiers libres</translation>
    </message>
    <message>
        <source>Used: %1 of %2
Free list entries: %3 of %4
Free folders: %5 of %6</source>
        <translation>Utilisé : %1 sur %2
Entrées de liste libres : %3 sur %4
Dossiers libres : %5 sur %6</translation>
    </message>
    <message>
        <source>Reconnect</source>
        <translation>Reconnecter</translation>
    </message>
    <message>
        <source>Connect again to the cartridge used last</source>
        <translation>Se reconnecter à la dernière cartouche utilisée</translation>
    </message>
</context>
<context>
    <name>PropertiesDialog</name>
    <message>
        <source>Yes</source>
        <translation>Oui</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Non</translation>
    </message>
    <message>
        <source>Game database:</source>
        <translation>Base de jeux :</translation>
    </message>
    <message>
        <source>No entry for this image</source>
        <translation>Aucune entrée pour cette image</translation>
    </message>
    <message>
        <source>%1 (exact)</source>
        <translation>%1 (exact)</translation>
    </message>
    <message>
        <source>%1 (probable: %2 entries share this check code)</source>
        <translation>%1 (probable : %2 entrées partagent ce code de contrôle)</translation>
    </message>
    <message>
        <source>Save type:</source>
        <translation>Type de sauvegarde :</translation>
    </message>
    <message>
        <source>Players:</source>
        <translation>Joueurs :</translation>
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
        <translation>Accessoires :</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Aucun</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Nom :</translation>
    </message>
    <message>
        <source>Location:</source>
        <translation>Emplacement :</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>Taille :</translation>
    </message>
    <message>
        <source>%1 (%2 bytes)</source>
        <translation>%1 (%2 octets)</translation>
    </message>
    <message>
        <source>Kind:</source>
        <translation>Type :</translation>
    </message>
    <message>
        <source>Not a ROM image</source>
        <translation>Pas une image ROM</translation>
    </message>
    <message>
        <source>Title:</source>
        <translation>Titre :</translation>
    </message>
    <message>
        <source>Image name:</source>
        <translation>Nom dans l’image :</translation>
    </message>
    <message>
        <source>Game code:</source>
        <translation>Code du jeu :</translation>
    </message>
    <message>
        <source>Region:</source>
        <translation>Région :</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version :</translation>
    </message>
    <message>
        <source>libultra:</source>
        <translation>libultra :</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Inconnue</translation>
    </message>
    <message>
        <source>Byte order:</source>
        <translation>Ordre des octets :</translation>
    </message>
    <message>
        <source>Clock rate:</source>
        <translation>Fréquence d’horloge :</translation>
    </message>
    <message>
        <source>The console's default</source>
        <translation>Celle de la console</translation>
    </message>
    <message>
        <source>Boot address:</source>
        <translation>Adresse de démarrage :</translation>
    </message>
    <message>
        <source>Boot chip:</source>
        <translation>Puce de démarrage :</translation>
    </message>
    <message>
        <source>Check code:</source>
        <translation>Code de contrôle :</translation>
    </message>
    <message>
        <source>Properties of %1</source>
        <translation>Propriétés de %1</translation>
    </message>
    <message>
        <source>Identify exactly</source>
        <translation>Identifier exactement</translation>
    </message>
    <message>
        <source>Reads the whole file from the cartridge and looks its MD5 up in the game database.</source>
        <translation>Lit tout le fichier depuis la cartouche et cherche son MD5 dans la base de jeux.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
</context>
<context>
    <name>MountAction</name>
    <message>
        <source>Mounting needs /dev/fuse, which this computer does not have.</source>
        <translation>Le montage nécessite /dev/fuse, absent de cet ordinateur.</translation>
    </message>
    <message>
        <source>Mounting needs fusermount3 (package fuse3), which is not installed.</source>
        <translation>Le montage nécessite fusermount3 (paquet fuse3), qui n’est pas installé.</translation>
    </message>
    <message>
        <source>Mounting needs flashkeep-mount, which is not installed.</source>
        <translation>Le montage nécessite flashkeep-mount, qui n’est pas installé.</translation>
    </message>
    <message>
        <source>This window holds the cartridge on USB, so it cannot be mounted beside it: disconnect, then run flashkeep-mount --usb.</source>
        <translation>Cette fenêtre tient elle-même la cartouche en USB, elle ne peut donc pas être montée à côté : déconnectez-vous, puis lancez flashkeep-mount --usb.</translation>
    </message>
    <message>
        <source>Show the cartridge&apos;s files as a folder, for any program to use.</source>
        <translation>Afficher les fichiers de la cartouche comme un dossier, pour tout programme.</translation>
    </message>
    <message>
        <source>Mounting the cartridge at %1…</source>
        <translation>Montage de la cartouche dans %1…</translation>
    </message>
    <message>
        <source>Unmount Folder</source>
        <translation>Démonter le dossier</translation>
    </message>
    <message>
        <source>Unmount the cartridge&apos;s folder %1.</source>
        <translation>Démonter le dossier %1 de la cartouche.</translation>
    </message>
    <message>
        <source>Unmounting %1…</source>
        <translation>Démontage de %1…</translation>
    </message>
    <message>
        <source>Mount the Cartridge at</source>
        <translation>Monter la cartouche dans</translation>
    </message>
    <message>
        <source>Something is mounted at %1 already: choose another folder.</source>
        <translation>Quelque chose est déjà monté dans %1 : choisissez un autre dossier.</translation>
    </message>
    <message>
        <source>The cartridge is mounted at %1.</source>
        <translation>La cartouche est montée dans %1.</translation>
    </message>
    <message>
        <source>The cartridge could not be mounted at %1: the folder did not appear in time.</source>
        <translation>La cartouche n’a pas pu être montée dans %1 : le dossier n’est pas apparu à temps.</translation>
    </message>
    <message>
        <source>The cartridge could not be mounted at %1.</source>
        <translation>La cartouche n’a pas pu être montée dans %1.</translation>
    </message>
    <message>
        <source>The folder %1 is unmounted.</source>
        <translation>Le dossier %1 est démonté.</translation>
    </message>
</context>
<context>
    <name>UserMessages</name>
    <message>
        <source>The folder %1 could not be opened.</source>
        <translation>Le dossier %1 n’a pas pu être ouvert.</translation>
    </message>
    <message>
        <source>The folder %1 was not made.</source>
        <translation>Le dossier %1 n’a pas été créé.</translation>
    </message>
    <message>
        <source>%1 was not renamed to %2.</source>
        <translation>%1 n’a pas été renommé en %2.</translation>
    </message>
    <message>
        <source>%1 was not moved to %2.</source>
        <translation>%1 n’a pas été déplacé vers %2.</translation>
    </message>
    <message>
        <source>%1 was not deleted.</source>
        <translation>%1 n’a pas été supprimé.</translation>
    </message>
    <message numerus="yes">
        <source>None of the %n entries was deleted.</source>
        <translation>
            <numerusform>L’entrée n’a pas été supprimée.</numerusform>
            <numerusform>Aucune des %n entrées n’a été supprimée.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 was not uploaded.</source>
        <translation>%1 n’a pas été envoyé.</translation>
    </message>
    <message>
        <source>%1 was not downloaded.</source>
        <translation>%1 n’a pas été téléchargé.</translation>
    </message>
    <message>
        <source>%1 could not be read.</source>
        <translation>%1 n’a pas pu être lu.</translation>
    </message>
    <message>
        <source>The cartridge was not formatted.</source>
        <translation>La cartouche n’a pas été formatée.</translation>
    </message>
    <message>
        <source>The volume on the cartridge could not be checked.</source>
        <translation>Le volume de la cartouche n’a pas pu être vérifié.</translation>
    </message>
    <message>
        <source>The volume on the cartridge was not repaired.</source>
        <translation>Le volume de la cartouche n’a pas été réparé.</translation>
    </message>
    <message>
        <source>The cartridge did not take the command.</source>
        <translation>La cartouche n’a pas accepté la commande.</translation>
    </message>
    <message>
        <source>Could not connect to the cartridge over USB.</source>
        <translation>Impossible de se connecter à la cartouche par USB.</translation>
    </message>
    <message>
        <source>Could not connect to the cartridge at %1.</source>
        <translation>Impossible de se connecter à la cartouche à %1.</translation>
    </message>
    <message>
        <source>The cartridge stopped answering.</source>
        <translation>La cartouche ne répond plus.</translation>
    </message>
    <message>
        <source>There is no folder %1 on the cartridge.</source>
        <translation>Il n’y a pas de dossier %1 sur la cartouche.</translation>
    </message>
    <message>
        <source>The place it should go is not a folder it can go into.</source>
        <translation>La destination n’est pas un dossier qui peut l’accueillir.</translation>
    </message>
    <message>
        <source>Either it or the folder %1 is not on the cartridge.</source>
        <translation>L’entrée ou le dossier %1 n’est pas sur la cartouche.</translation>
    </message>
    <message>
        <source>It is no longer on the cartridge.</source>
        <translation>L’entrée n’est plus sur la cartouche.</translation>
    </message>
    <message>
        <source>An entry called %1 already exists there.</source>
        <translation>Une entrée nommée %1 y existe déjà.</translation>
    </message>
    <message>
        <source>The cartridge does not take the name %1.</source>
        <translation>La cartouche n’accepte pas le nom %1.</translation>
    </message>
    <message>
        <source>The cartridge has no free entries left.</source>
        <translation>La cartouche n’a plus d’entrées libres.</translation>
    </message>
    <message>
        <source>There is not enough free space on the cartridge.</source>
        <translation>Il n’y a pas assez d’espace libre sur la cartouche.</translation>
    </message>
    <message>
        <source>All the folders the cartridge can hold are in use.</source>
        <translation>Tous les dossiers que la cartouche peut contenir sont utilisés.</translation>
    </message>
    <message>
        <source>The folder is not empty.</source>
        <translation>Le dossier n’est pas vide.</translation>
    </message>
    <message>
        <source>The cartridge refused the request.</source>
        <translation>La cartouche a refusé la demande.</translation>
    </message>
</context>
</TS>
