@echo off
color a
setlocal enabledelayedexpansion
echo *************** 该批处理用于在Windows下安装grub4dos ****************
echo * 运行该批处理需要两个参数：第一个参数为安装到的目标盘符，第二个参 *
echo * 数为install或uninstall，如：exec.bat d install                   *	
echo ************* Bootwick：从硬盘启动 Linux Live CD 镜像 **************

rem Usage: exec.bat DRIVE-LETTER install (or uninstall), run in the backup folder
rem DRIVE-LETTER:\MOLVERA.{5B27D1E4-9A60-4c71-B3E8-2D94C06F7A15}.
rem Exit codes: 0 done, 1 a GRUB4DOS file is missing here, 2 unsupported
rem Windows version, 3 bad arguments, 4 install refused because Windows boots
rem through UEFI; 1 to 4 come before anything is changed.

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
set backup_dir=MOLVERA.{5B27D1E4-9A60-4c71-B3E8-2D94C06F7A15}
set backup_boot_file=boot.{5B27D1E4-9A60-4c71-B3E8-2D94C06F7A15}
set backup_postfix=.{5B27D1E4-9A60-4c71-B3E8-2D94C06F7A15}
set VerXP=5.0 5.1 5.2
set VerNT6=6.0 6.1 6.2 6.3 10.0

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
rem or, without brackets, "Microsoft Windows 6.1.7601".
set ver_line=
for /f "delims=" %%l in ('ver') do set ver_line=%%l
call :version_of "%ver_line%"
set OS=
for %%v in (%VerXP%) do call :family_of %%v XP
for %%v in (%VerNT6%) do call :family_of %%v WIN7
if not defined OS exit 2

set root=%SystemRoot:~0,3%
if "%cmd%"=="install" goto install
goto uninstall


:install
if not exist "%ldr%" exit 1
if not exist "%ldr.mbr%" exit 1
if not exist "%menu.lst%" exit 1
call :uefi_boot
if defined uefi exit 4
if "%OS%"=="XP" goto install_xp
goto install_win7

:install_xp
call :backup_file_xp %ldr% %ldr.mbr% %menu.lst%
call :del_system_attrib "%root%boot.ini"
copy /y "%root%boot.ini" "%drv%:\%backup_dir%\%backup_boot_file%" >nul
rem "echo:" for the empty line: "echo." fails while a file named echo lies here.
echo:>>"%root%boot.ini"
echo %root%%ldr.mbr%=%title%>>"%root%boot.ini"
call :add_system_attrib "%root%boot.ini"
call :copy_grub_file_xp %ldr% %ldr.mbr% %menu.lst%
call :add_system_attrib "%root%%ldr%" "%root%%ldr.mbr%" "%root%%menu.lst%"
goto install_done

:install_win7
call :backup_file_win7 %ldr% %ldr.mbr% %menu.lst%
%bcdedit_exe% /export "%drv%:\%backup_dir%\%backup_boot_file%" >nul
rem English: "The entry {id} was successfully created."; other wordings carry
rem the identifier second.
set id=
for /f "tokens=1-3" %%a in ('%bcdedit_exe% /create /d %title% /application bootsector') do (
    if "%%a"=="The" (set id=%%c) else set id=%%b
)
%bcdedit_exe% /set !id! device partition=%drv%: >nul
%bcdedit_exe% /set !id! path \%ldr.mbr% >nul
%bcdedit_exe% /displayorder !id! /addlast >nul
call :copy_grub_file_win7 %ldr% %ldr.mbr% %menu.lst%
call :add_system_attrib "%drv%:\%ldr%" "%drv%:\%ldr.mbr%" "%drv%:\%menu.lst%"
goto install_done

:install_done
call :del_grub_file %ldr% %ldr.mbr% %menu.lst%
exit 0


:uninstall
if "%OS%"=="XP" goto uninstall_xp
goto uninstall_win7

:uninstall_xp
call :del_system_attrib "%root%boot.ini"
move /y "%drv%:\%backup_dir%\%backup_boot_file%" "%root%boot.ini" >nul 2>nul
call :add_system_attrib "%root%boot.ini"
call :del_installed_grub_file_xp %ldr% %ldr.mbr% %menu.lst%
call :restore_file_xp %ldr% %ldr.mbr% %menu.lst%
exit 0

:uninstall_win7
%bcdedit_exe% /import "%drv%:\%backup_dir%\%backup_boot_file%" >nul 2>nul
if exist "%drv%:\%backup_dir%\%backup_boot_file%" del "%drv%:\%backup_dir%\%backup_boot_file%"
call :del_installed_grub_file_win7 %ldr% %ldr.mbr% %menu.lst%
call :restore_file_win7 %ldr% %ldr.mbr% %menu.lst%
call :del_boot_log
exit 0


rem Subroutines. Those taking names or paths work through all their arguments
rem with shift, which reads the same in every cmd, unlike for variables in blocks.

rem ver_mm = major.minor of the last word of a ver line, brackets dropped.
rem Plain %expansion% here: not every cmd substitutes in !delayed! forms.
:version_of
set ver_text=%~1
set ver_text=%ver_text:[= %
set ver_text=%ver_text:]= %
set ver_num=
for %%t in (%ver_text%) do set ver_num=%%t
set ver_mm=
for /f "tokens=1,2 delims=." %%a in ("%ver_num%") do set ver_mm=%%a.%%b
exit /b 0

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

:backup_file_xp
if "%~1"=="" exit /b 0
if exist "%root%%~1" (
    call :del_system_attrib "%root%%~1"
    move /y "%root%%~1" "%drv%:\%backup_dir%\%~1%backup_postfix%" >nul
)
shift
goto backup_file_xp

:backup_file_win7
if "%~1"=="" exit /b 0
if exist "%drv%:\%~1" (
    call :del_system_attrib "%drv%:\%~1"
    move /y "%drv%:\%~1" "%drv%:\%backup_dir%\%~1%backup_postfix%" >nul
)
shift
goto backup_file_win7

:restore_file_xp
if "%~1"=="" exit /b 0
set file=%drv%:\%backup_dir%\%~1%backup_postfix%
if exist "!file!" move /y "!file!" "%root%%~1" >nul
shift
goto restore_file_xp

:restore_file_win7
if "%~1"=="" exit /b 0
set file=%drv%:\%backup_dir%\%~1%backup_postfix%
if exist "!file!" move /y "!file!" "%drv%:\%~1" >nul
shift
goto restore_file_win7

:copy_grub_file_xp
if "%~1"=="" exit /b 0
copy /y "%~1" "%root%%~1" >nul
shift
goto copy_grub_file_xp

:copy_grub_file_win7
if "%~1"=="" exit /b 0
copy /y "%~1" "%drv%:\%~1" >nul
shift
goto copy_grub_file_win7

:del_installed_grub_file_xp
if "%~1"=="" exit /b 0
if exist "%root%%~1" (
    call :del_system_attrib "%root%%~1"
    del "%root%%~1"
)
shift
goto del_installed_grub_file_xp

:del_installed_grub_file_win7
if "%~1"=="" exit /b 0
if exist "%drv%:\%~1" (
    call :del_system_attrib "%drv%:\%~1"
    del "%drv%:\%~1"
)
shift
goto del_installed_grub_file_win7

:del_grub_file
if "%~1"=="" exit /b 0
if exist "%~1" del "%~1"
shift
goto del_grub_file

:add_system_attrib
if "%~1"=="" exit /b 0
%attrib_exe% +r +h +s "%~1" >nul 2>nul
shift
goto add_system_attrib

:del_system_attrib
if "%~1"=="" exit /b 0
%attrib_exe% -h -s -r "%~1" >nul 2>nul
shift
goto del_system_attrib

rem The export leaves hidden transaction logs (boot.{...}.LOG1, ...) beside it.
:del_boot_log
for /f "delims=" %%f in ('dir /ah /b 2^>nul ^| %find_exe% /i "%backup_boot_file%.LOG"') do (
    call :del_system_attrib "%%f"
    del "%%f"
)
exit /b 0
