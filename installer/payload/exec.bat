@echo off
color a
setlocal enabledelayedexpansion
echo *************** 该批处理用于在Windows下安装grub4dos ****************
echo * 运行该批处理需要两个参数：第一个参数为安装到的目标盘符，第二个参 *
echo * 数为install或uninstall，如：exec.bat d install                   *	
echo ************* Bootwick：从硬盘启动 Linux Live CD 镜像 **************

rem Usage: exec.bat DRIVE-LETTER install (or uninstall), run in the backup folder
rem DRIVE-LETTER:\MOLVERA.{5B27D1E4-9A60-4c71-B3E8-2D94C06F7A15}.
rem Exit codes, 1 to 6 before anything is changed:
rem 0 done; 1 a GRUB4DOS file is missing here; 2 unsupported Windows version,
rem or no boot.ini in the root of the Windows drive (2000, XP, 2003); 3 bad
rem arguments; 4 install refused because Windows boots through UEFI; 5 install
rem refused because the marker exists (already installed); 6 the boot
rem configuration could not be saved as the marker.
rem 7 a step failed and all that this run had done was undone (an uninstall
rem keeps the marker); 8 a step failed and not all of it could be undone: the
rem marker and the saved files stay in the backup folder.

set argc=0
for %%a in (%*) do set /a argc+=1
if %argc% lss 2 exit 3
rem Compared with letter case: "Install" is refused like any other word.
if not "%~2"=="install" if not "%~2"=="uninstall" exit 3

set drv=%~1
set cmd=%~2
set title="BOOTWICK"
set ldr=grldr
set ldr.mbr=grldr.mbr
set menu.lst=menu.lst
set program_id={5B27D1E4-9A60-4c71-B3E8-2D94C06F7A15}
set backup_dir=MOLVERA.%program_id%
set backup_boot_file=boot.%program_id%
set backup_postfix=.%program_id%
set VerXP=5.0 5.1 5.2
set VerNT6=6.0 6.1 6.2 6.3 10.0
set backup=%drv%:\%backup_dir%
set marker=%backup%\%backup_boot_file%
rem Work files of one run: boot.ini as the run writes it, and as it found it.
set edited_file=%backup%\edit%backup_postfix%
set undo_file=%backup%\undo%backup_postfix%

rem Outside programs only by their full path in the system folder: this script
rem runs elevated in a folder of a partition root that other users may be able
rem to write to, and cmd looks in the current folder before PATH.
set find_exe=%SystemRoot%\System32\find.exe
set attrib_exe=%SystemRoot%\System32\attrib.exe
rem A 32-bit cmd on 64-bit Windows is redirected to a System32 without bcdedit.
set bcdedit_exe=%SystemRoot%\System32\bcdedit.exe
if exist "%SystemRoot%\Sysnative\bcdedit.exe" set bcdedit_exe=%SystemRoot%\Sysnative\bcdedit.exe

rem 2000, XP and 2003 boot through boot.ini; Vista to 10 through the BCD store.
rem The version is compared by number, major.minor, as ver prints it:
rem "[Version 10.0.19045.3693]", the same with the Chinese word for version,
rem "[Version 5.00.2195]" on 2000, or without brackets "Microsoft Windows 6.1.7601".
set ver_line=
for /f "delims=" %%l in ('ver') do set ver_line=%%l
call :version_of "%ver_line%"
set OS=
for %%v in (%VerXP%) do call :family_of %%v XP
for %%v in (%VerNT6%) do call :family_of %%v WIN7
if not defined OS exit 2

set root=%SystemRoot:~0,3%
set entry_line=%root%%ldr.mbr%=%title%
rem The GRUB4DOS files go to the system drive where boot.ini starts them,
rem to the target partition where the BCD entry names it.
set ldr_root=%drv%:\
if "%OS%"=="XP" set ldr_root=%root%
if "%cmd%"=="install" goto install
goto uninstall


rem Install: the marker first, then every change checked; a failed change
rem undoes the run. Routines named _XP or _WIN7 are taken by family.
:install
rem A second install would save our own changes as the user's.
if exist "%marker%" exit 5
if not exist "%ldr%" exit 1
if not exist "%ldr.mbr%" exit 1
if not exist "%menu.lst%" exit 1
call :uefi_boot
if defined uefi exit 4
rem Only the boot.ini in the root of the Windows drive is ever changed.
if "%OS%"=="XP" if not exist "%root%boot.ini" exit 2
set boot_ini_before=%marker%
set failed=6
call :take_marker_%OS%
if errorlevel 1 goto install_failed
set failed=7
call :move_aside %ldr% %ldr.mbr% %menu.lst%
if errorlevel 1 goto install_failed
call :add_entry_%OS%
if errorlevel 1 goto install_failed
call :place %ldr% %ldr.mbr% %menu.lst%
if errorlevel 1 goto install_failed
call :del_grub_file %ldr% %ldr.mbr% %menu.lst%
call :del_file "%edited_file%"
exit 0

:install_failed
set undo_failed=
call :take_back_placed %ldr% %ldr.mbr% %menu.lst%
call :put_back_aside %ldr% %ldr.mbr% %menu.lst%
call :undo_entry_%OS%
call :del_file "%edited_file%"
if defined undo_failed exit 8
rem Without the marker the tool removes the backup folder: it goes only
rem once everything it saved is back in place.
call :del_file "%marker%"
if exist "%marker%" exit 8
call :del_boot_log
exit %failed%


rem Uninstall: only what install added goes (the entry with our identifier,
rem the line in boot.ini and the empty line before it, the GRUB4DOS files),
rem so that later changes to the boot configuration stay. The marker is
rem deleted last; a failed step undoes the run and keeps it.
:uninstall
rem Without a marker nothing says which files are ours.
if not exist "%marker%" exit 0
if "%OS%"=="XP" if not exist "%root%boot.ini" exit 2
set boot_ini_before=%undo_file%
set failed=7
call :take_back %ldr% %ldr.mbr% %menu.lst%
if errorlevel 1 goto uninstall_failed
call :restore_user_files %ldr% %ldr.mbr% %menu.lst%
if errorlevel 1 goto uninstall_failed
call :remove_entry_%OS%
if errorlevel 1 goto uninstall_failed
call :del_file "%marker%"
if exist "%marker%" goto uninstall_failed
call :del_grub_file %ldr% %ldr.mbr% %menu.lst%
call :del_file "%edited_file%"
call :del_file "%undo_file%"
call :del_boot_log
exit 0

:uninstall_failed
set undo_failed=
call :undo_remove_entry_%OS%
call :unrestore_user_files %ldr% %ldr.mbr% %menu.lst%
call :untake %ldr% %ldr.mbr% %menu.lst%
call :del_file "%edited_file%"
call :del_file "%undo_file%"
if defined undo_failed exit 8
exit 7


rem Subroutines. Those taking names or paths work through all their arguments
rem with shift, which reads the same in every cmd, unlike for variables in blocks.

rem ver_mm = major.minor of the last word of a ver line, brackets dropped,
rem each without leading zeros: 5.00 reads as 5.0.
rem Plain %expansion% here: not every cmd substitutes in !delayed! forms.
:version_of
set ver_text=%~1
set ver_text=%ver_text:[= %
set ver_text=%ver_text:]= %
set ver_num=
for %%t in (%ver_text%) do set ver_num=%%t
set number=
for /f "tokens=1 delims=." %%a in ("%ver_num%") do set number=%%a
call :without_zeros
set ver_mm=%number%
set number=
for /f "tokens=2 delims=." %%a in ("%ver_num%") do set number=%%a
call :without_zeros
set ver_mm=%ver_mm%.%number%
exit /b 0

rem number without its leading zeros, a lone 0 kept.
:without_zeros
if not defined number exit /b 0
if "%number%"=="0" exit /b 0
if not "%number:~0,1%"=="0" exit /b 0
set number=%number:~1%
goto without_zeros

rem OS = the family (second argument) when ver_mm is the version (first).
:family_of
if "%ver_mm%"=="%~1" set OS=%~2
exit /b 0

rem uefi = 1 when Windows was started through UEFI: the boot manager cannot
rem start a boot sector there. Windows 8 and later name the firmware in
rem firmware_type; Vista and 7 boot UEFI only through winload.efi.
:uefi_boot
set uefi=
if /i "%firmware_type%"=="UEFI" set uefi=1
if "%OS%"=="XP" exit /b 0
%bcdedit_exe% /enum {current} | %find_exe% /i "winload.efi" >nul
if not errorlevel 1 set uefi=1
exit /b 0

rem The marker: a copy of boot.ini, or an export of the store.
:take_marker_XP
call :attributes_of "%root%boot.ini"
set boot_ini_attributes=%attributes%
call :set_attributes "%root%boot.ini" -r -h -s
if errorlevel 1 exit /b 1
copy /y /b "%root%boot.ini" "%marker%" >nul 2>nul
if errorlevel 1 exit /b 1
if not exist "%marker%" exit /b 1
exit /b 0

:take_marker_WIN7
%bcdedit_exe% /export "%marker%" >nul 2>nul
if errorlevel 1 exit /b 1
if not exist "%marker%" exit /b 1
exit /b 0

rem The boot entry: boot.ini as saved, an empty line and ours added; or a BCD
rem entry with the program identifier as its own.
:add_entry_XP
call :del_file "%edited_file%"
copy /y /b "%marker%" "%edited_file%" >nul 2>nul
if errorlevel 1 exit /b 1
echo:>>"%edited_file%"
echo %entry_line%>>"%edited_file%"
call :replace_boot_ini "%edited_file%" +r +h +s
if errorlevel 1 exit /b 1
exit /b 0

:add_entry_WIN7
%bcdedit_exe% /create %program_id% /d %title% /application bootsector >nul 2>nul
if errorlevel 1 exit /b 1
set entry_created=1
%bcdedit_exe% /set %program_id% device partition=%drv%: >nul 2>nul
if errorlevel 1 exit /b 1
%bcdedit_exe% /set %program_id% path \%ldr.mbr% >nul 2>nul
if errorlevel 1 exit /b 1
%bcdedit_exe% /displayorder %program_id% /addlast >nul 2>nul
if errorlevel 1 exit /b 1
exit /b 0

rem Undoing the install's entry: boot.ini back as saved, with its attributes;
rem the BCD entry deleted when this run created it.
:undo_entry_XP
if not defined boot_ini_attributes exit /b 0
if defined boot_ini_changed goto undo_entry_XP_content
call :set_attributes "%root%boot.ini" %boot_ini_attributes%
if errorlevel 1 set undo_failed=1
exit /b 0
:undo_entry_XP_content
call :replace_boot_ini "%boot_ini_before%" %boot_ini_attributes%
if errorlevel 1 set undo_failed=1
exit /b 0

:undo_entry_WIN7
if not defined entry_created exit /b 0
%bcdedit_exe% /delete %program_id% >nul 2>nul
if errorlevel 1 set undo_failed=1
exit /b 0

rem Uninstall: the last line that reads as ours goes, with the empty line
rem before it; a line already gone counts as removed.
:remove_entry_XP
call :find_entry
if not defined entry_at exit /b 0
call :attributes_of "%root%boot.ini"
set boot_ini_attributes=%attributes%
call :set_attributes "%root%boot.ini" -r -h -s
if errorlevel 1 exit /b 1
copy /y /b "%root%boot.ini" "%undo_file%" >nul 2>nul
if errorlevel 1 exit /b 1
call :del_file "%edited_file%"
call :without_entry >"%edited_file%"
if not exist "%edited_file%" exit /b 1
call :replace_boot_ini "%edited_file%" %boot_ini_attributes%
if errorlevel 1 exit /b 1
exit /b 0

rem An entry already gone counts as removed.
:remove_entry_WIN7
%bcdedit_exe% /enum %program_id% >nul 2>nul
if errorlevel 1 exit /b 0
%bcdedit_exe% /delete %program_id% >nul 2>nul
if errorlevel 1 exit /b 1
set entry_deleted=1
exit /b 0

:undo_remove_entry_XP
goto undo_entry_XP

:undo_remove_entry_WIN7
if not defined entry_deleted exit /b 0
call :add_entry_WIN7
if errorlevel 1 set undo_failed=1
exit /b 0

rem entry_at = number of the last line of boot.ini that reads as the line
rem install adds; blank_at = the number of the line before it when empty.
rem Each line is kept as line_N with a dot before it, so empty ones count.
:find_entry
set entry_at=
set blank_at=
set previous_blank=
for /f "tokens=1* delims=[]" %%a in ('%find_exe% /n /v "" ^< "%root%boot.ini"') do set "line_%%a=.%%b"
set number=1
:find_entry_next
if not defined line_%number% exit /b 0
if "!line_%number%!"==".%entry_line%" set blank_at=%previous_blank%
if "!line_%number%!"==".%entry_line%" set entry_at=%number%
set previous_blank=
if "!line_%number%!"=="." set previous_blank=%number%
set /a number+=1
goto find_entry_next

rem boot.ini without the lines entry_at and blank_at, each line as it was,
rem to standard output. For variables are safe from ! only without delayed expansion.
:without_entry
setlocal disabledelayedexpansion
for /f "tokens=1* delims=]" %%a in ('%find_exe% /n /v "" ^< "%root%boot.ini"') do if not "%%a"=="[%entry_at%" if not "%%a"=="[%blank_at%" echo:%%b
endlocal
exit /b 0

rem boot.ini becomes a byte copy of the file given (first argument), with the
rem attributes given (+r or -r, +h or -h, +s or -s). The copy is made beside
rem it and renamed over it: boot.ini is either replaced whole or unchanged,
rem and boot_ini_changed says which.
:replace_boot_ini
set boot_ini_new=%root%boot.ini%backup_postfix%
call :del_file "%boot_ini_new%"
copy /y /b "%~1" "%boot_ini_new%" >nul 2>nul
if errorlevel 1 goto replace_boot_ini_failed
call :set_attributes "%root%boot.ini" -r -h -s
if errorlevel 1 goto replace_boot_ini_failed
move /y "%boot_ini_new%" "%root%boot.ini" >nul 2>nul
if exist "%boot_ini_new%" goto replace_boot_ini_failed
set boot_ini_changed=1
call :set_attributes "%root%boot.ini" %2 %3 %4
if errorlevel 1 exit /b 1
exit /b 0
:replace_boot_ini_failed
call :del_file "%boot_ini_new%"
exit /b 1

rem The user's files where ours go are moved into the backup folder with
rem backup_postfix; aside_NAME keeps their attributes for an undo.
:move_aside
if "%~1"=="" exit /b 0
if not exist "%ldr_root%%~1" goto move_aside_next
call :attributes_of "%ldr_root%%~1"
set aside_%~1=%attributes%
call :set_attributes "%ldr_root%%~1" -r -h -s
if errorlevel 1 exit /b 1
move /y "%ldr_root%%~1" "%backup%\%~1%backup_postfix%" >nul 2>nul
if exist "%ldr_root%%~1" exit /b 1
:move_aside_next
shift
goto move_aside

:put_back_aside
if "%~1"=="" exit /b 0
if not defined aside_%~1 goto put_back_aside_next
set file=%backup%\%~1%backup_postfix%
if not exist "%ldr_root%%~1" if exist "%file%" move /y "%file%" "%ldr_root%%~1" >nul 2>nul
call :set_attributes "%ldr_root%%~1" !aside_%~1!
if errorlevel 1 set undo_failed=1
:put_back_aside_next
shift
goto put_back_aside

rem Our files from the current folder into the root, read-only, hidden, system.
:place
if "%~1"=="" exit /b 0
set placed_%~1=1
copy /y /b "%~1" "%ldr_root%%~1" >nul 2>nul
if errorlevel 1 exit /b 1
call :set_attributes "%ldr_root%%~1" +r +h +s
if errorlevel 1 exit /b 1
shift
goto place

:take_back_placed
if "%~1"=="" exit /b 0
if not defined placed_%~1 goto take_back_placed_next
call :del_file "%ldr_root%%~1"
if exist "%ldr_root%%~1" set undo_failed=1
:take_back_placed_next
shift
goto take_back_placed

rem Uninstall: our files leave the root for the backup folder (deleted with it
rem at the end); taken_NAME keeps their attributes for an undo.
:take_back
if "%~1"=="" exit /b 0
if not exist "%ldr_root%%~1" goto take_back_next
call :attributes_of "%ldr_root%%~1"
set taken_%~1=%attributes%
call :set_attributes "%ldr_root%%~1" -r -h -s
if errorlevel 1 exit /b 1
move /y "%ldr_root%%~1" "%backup%\%~1" >nul 2>nul
if exist "%ldr_root%%~1" exit /b 1
:take_back_next
shift
goto take_back

:untake
if "%~1"=="" exit /b 0
if not defined taken_%~1 goto untake_next
if not exist "%ldr_root%%~1" if exist "%backup%\%~1" move /y "%backup%\%~1" "%ldr_root%%~1" >nul 2>nul
call :set_attributes "%ldr_root%%~1" !taken_%~1!
if errorlevel 1 set undo_failed=1
:untake_next
shift
goto untake

rem The user's saved files back into the root.
:restore_user_files
if "%~1"=="" exit /b 0
set file=%backup%\%~1%backup_postfix%
if not exist "%file%" goto restore_user_files_next
set restored_%~1=1
move /y "%file%" "%ldr_root%%~1" >nul 2>nul
if not exist "%ldr_root%%~1" exit /b 1
if exist "%file%" exit /b 1
:restore_user_files_next
shift
goto restore_user_files

:unrestore_user_files
if "%~1"=="" exit /b 0
if not defined restored_%~1 goto unrestore_user_files_next
set file=%backup%\%~1%backup_postfix%
rem A move between drives that could not delete its source left a copy.
if exist "%file%" call :del_file "%ldr_root%%~1"
if exist "%ldr_root%%~1" move /y "%ldr_root%%~1" "%file%" >nul 2>nul
if exist "%ldr_root%%~1" set undo_failed=1
if not exist "%file%" set undo_failed=1
:unrestore_user_files_next
shift
goto unrestore_user_files

rem attributes = the switches that give a file back its read-only, hidden and
rem system attributes ("+r -h +s"); empty when there is no such file.
:attributes_of
set attributes=
set attribute_letters=
for %%f in ("%~1") do set attribute_letters=%%~af
if not defined attribute_letters exit /b 0
set attribute_r=-r
if "%attribute_letters:~1,1%"=="r" set attribute_r=+r
set attribute_h=-h
if "%attribute_letters:~3,1%"=="h" set attribute_h=+h
set attribute_s=-s
if "%attribute_letters:~4,1%"=="s" set attribute_s=+s
set attributes=%attribute_r% %attribute_h% %attribute_s%
exit /b 0

rem Sets the three attributes of a file (path, then +r or -r, +h or -h, +s or
rem -s, all three: attrib refuses a hidden or system file otherwise) and
rem checks them; status 1 when they are not so.
:set_attributes
%attrib_exe% %2 %3 %4 "%~1" >nul 2>nul
call :attributes_of "%~1"
if not "%attributes%"=="%2 %3 %4" exit /b 1
exit /b 0

rem Deletes a file, whatever its attributes; the caller checks when it matters.
:del_file
if not exist "%~1" exit /b 0
%attrib_exe% -r -h -s "%~1" >nul 2>nul
del "%~1" >nul 2>nul
exit /b 0

:del_grub_file
if "%~1"=="" exit /b 0
if exist "%~1" del "%~1"
shift
goto del_grub_file

rem The export leaves hidden transaction logs (boot.{...}.LOG1, ...) beside it.
:del_boot_log
for /f "delims=" %%f in ('dir /ah /b 2^>nul ^| %find_exe% /i "%backup_boot_file%.LOG"') do call :del_file "%%f"
exit /b 0
